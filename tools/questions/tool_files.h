#pragma once
// Writing outputs all or nothing. "-" stands for standard output. Failures come back as a message
// naming the file.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Writes bytes to standard output ("-"), or to path with the safe file writer
// (common/safe_file_writer.h): a file is replaced through a temporary file in the same folder
// that is flushed to disk and then renamed over it, so that it is never left half-written; on
// failure it is untouched. A replaced file keeps its permissions; through a symbolic link the
// file linked to is replaced. A device, pipe or terminal, and a name for one of this process's
// descriptors (/dev/stdout, /dev/fd/N), is written as a stream, never renamed over.
bool WriteOutputAtomically(std::string_view path, std::string_view bytes, std::string& error);

// True, with error set, when output is one of the sources (the same file, by any path, standard
// input and output included): building would overwrite what it reads.
bool OutputIsASource(std::string_view output, const std::vector<std::string>& sources,
                     std::string& error);

// The temporary files that writes killed by SIGKILL (or a power cut) left beside output, by the
// names the tool would give its own: the paths of those found, for a warning. Empty for standard
// output and for a stream.
std::vector<std::string> LeftoverTempFiles(std::string_view output);

// WriteOutputAtomically as a command does it: first a warning on err for each leftover beside
// output, and its own temporary file removed should SIGINT, SIGTERM or SIGHUP end the process
// while it writes (tools/questions/temp_file_cleanup.h); false with the message on err when the
// write fails.
bool WriteCommandOutput(std::string_view output, std::string_view bytes, std::ostream& err);
