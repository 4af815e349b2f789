# Installs the build into a scratch prefix and checks that everything lands where a game of the
# system belongs. Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/vorlax bin/vorlax-questions share/vorlax/VORLAX.DAT share/man/man6/vorlax.6
             share/man/man1/vorlax-questions.1 share/applications/org.vorlax.vorlax.desktop
             share/metainfo/org.vorlax.vorlax.metainfo.xml)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
file(SIZE "${PREFIX}/share/vorlax/VORLAX.DAT" bank_size)
math(EXPR partial "${bank_size} % 247")
if(bank_size EQUAL 0 OR NOT partial EQUAL 0)
    message(FATAL_ERROR "the installed question bank is not whole records: ${bank_size} bytes")
endif()
file(REMOVE_RECURSE "${PREFIX}")
