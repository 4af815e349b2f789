// The CSV reader of the question tool's import, from any bytes (import_checks.h).

#include <cstdint>
#include <string_view>

#include "import_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckImport(std::string_view(reinterpret_cast<const char*>(data), size), ImportFormat::Csv);
    return 0;
}
