#!/usr/bin/env bash
# The built Debian package: what it holds and where, its control fields, its desktop entry and
# AppStream metadata, and lintian. Exits 77 (skipped) when a checking tool is not installed.
#   check_package.sh DEB
set -uo pipefail
deb=$1
for tool in dpkg-deb dpkg-architecture readelf nm desktop-file-validate appstreamcli lintian; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (scripts/install-deps test installs it)"
        exit 77
    fi
done
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

contents=$(dpkg-deb -c "$deb" | awk '{print $1, $6}')
# The speaker drivers' module in the game's private library folder.
module="./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vorlax/speaker-drivers.so"
for entry in "-rwxr-xr-x ./usr/games/vorlax" "-rwxr-xr-x ./usr/bin/vorlax-questions" \
             "-rw-r--r-- $module" \
             "-rw-r--r-- ./usr/share/games/vorlax/VORLAX.DAT" \
             "-rw-r--r-- ./usr/share/man/man6/vorlax.6.gz" \
             "-rw-r--r-- ./usr/share/man/man1/vorlax-questions.1.gz" \
             "-rw-r--r-- ./usr/share/applications/org.vorlax.vorlax.desktop" \
             "-rw-r--r-- ./usr/share/metainfo/org.vorlax.vorlax.metainfo.xml" \
             "-rw-r--r-- ./usr/share/doc/vorlax/copyright" \
             "-rw-r--r-- ./usr/share/doc/vorlax/changelog.Debian.gz"; do
    grep -qxF -- "$entry" <<<"$contents" || fail "not in the package: $entry"
done
if grep -E '^-.* \./usr/(local|bin/vorlax$|share/vorlax/)' <<<"$contents"; then
    fail "files outside the Debian layout"
fi
# The bank's categories beside the whole bank: the index and one question file per category
# (tests/package/installed_package_test.cpp reads them with the game's reader).
at='\./usr/share/games/vorlax/categories/'
grep -qE "^-rw-r--r-- ${at}index\.tsv\$" <<<"$contents" || fail "not in the package: the category index"
if grep "^[^ ]* $at." <<<"$contents" |
    grep -vE "^-rw-r--r-- $at([a-z0-9][-a-z0-9]*\.dat|index\.tsv)\$"; then
    fail "categories/ holds something else than question files and their index"
fi
category_files=$(grep -cE "^-rw-r--r-- $at[^/]+\.dat\$" <<<"$contents")
[ "$category_files" -ge 12 ] || fail "the package holds $category_files category files"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vorlax ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.0-1 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
# Outputs are taken whole before they are searched: grep -q at the end of a pipeline stops
# reading at its first match, and under pipefail the writer's SIGPIPE would fail the check.
# The module's libraries (libpulse0, libasound2) are the package's dependencies as well as the
# game's, although the game opens the module only to play sound.
depends=$(field Depends)
for library in libc6 libncursesw6 libsdl2-2.0-0 libstdc++6 libpulse0 libasound2; do
    grep -qF "$library (>=" <<<"$depends" || fail "Depends lacks $library: $depends"
done
info=$(dpkg-deb -I "$deb")
grep -q "^ Description: timed multiple-choice quiz game" <<<"$info" || fail "no description"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
# The game links none of the sound libraries, and the module exports its entry alone.
needed=$(readelf -d "$root/usr/games/vorlax")
if grep -E 'NEEDED.*(SDL2|pulse|asound)' <<<"$needed"; then
    fail "the game links a sound library"
fi
exported=$(nm -D --defined-only "$root/$module" | awk '{print $3}')
[ "$exported" = vorlax_speaker_drivers ] || fail "the module exports: $exported"
desktop="$root/usr/share/applications/org.vorlax.vorlax.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx "Terminal=true" "$desktop" || fail "the desktop entry does not open a terminal"
grep -q "^Categories=Game;" "$desktop" || fail "the desktop entry is not in Game"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.vorlax.vorlax.metainfo.xml" ||
    fail "appstreamcli validate"

# Errors and warnings fail; the overrides in debian/vorlax.lintian-overrides say why each
# remaining one is there.
lintian --fail-on error,warning "$deb" || fail "lintian"

[ "$failed" -eq 0 ] && echo "package checks passed"
exit "$failed"
