#pragma once
// Writing outputs all or nothing. "-" stands for standard output. Failures come back as a message
// naming the file.

#include <string>
#include <string_view>

// Writes bytes to standard output, or to path through a temporary file in the same folder that
// is flushed to disk and then renamed over path, so that path is never left half-written. On
// failure the temporary file is removed and path is untouched. A replaced file keeps its
// permissions; through a symbolic link the file linked to is replaced. A device or pipe is
// written directly.
bool WriteOutputAtomically(std::string_view path, std::string_view bytes, std::string& error);
