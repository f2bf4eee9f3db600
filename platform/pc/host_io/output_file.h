// output_file.h: the files a run writes, whole or not at all.
//
// A regular file, or a name not taken yet, is written under a fresh temporary
// name beside it (created exclusively, so nothing of the user's is ever
// touched) and takes its place by rename once everything has been written; the
// previous file stays as it was until then. A device, FIFO or terminal, or a
// file that is already one of the process's standard streams, is written
// directly. A symbolic link is followed: the file it names is replaced, and
// the link stays. A replaced file keeps its permissions.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

struct OutputFile {
    std::string path;        // as the user named it
    std::string target;      // the file that ends up written
    std::string temporary;   // empty when written directly
    std::FILE* stream = nullptr;
};

// The file a path names, links followed: an existing file's real path, or a new
// name's folder's real path and the last name the links lead to.
std::string output_target(const std::string& path);
// What a path names, links followed: two paths name the same file when their
// identities are equal (hard links included).
std::string output_identity(const std::string& path);
// Whether writing it replaces a file (a regular file or a new name) rather
// than writing to a device, FIFO or standard stream.
bool output_replaced(const std::string& path);

// Whether the file can be written, checked before a run starts; false with
// "WHAT PATH: why" in error.
bool check_output(const std::string& path, const char* what, std::string& error);

// Opens the temporary (or the device) for writing; false with "PATH: cannot write: why".
bool open_output(const std::string& path, OutputFile& file, std::string& error);
// Flushes and closes the stream; false with "PATH: cannot write: why" when a
// write or the close failed. The file is not in place yet.
bool close_output(OutputFile& file, std::string& error);
// Records that the stream was closed elsewhere; false with the reason (errno) when that failed.
bool stream_closed(OutputFile& file, bool ok, int error_number, std::string& error);
// Closes the stream if still open and removes the temporary.
void discard_output(OutputFile& file);
// Puts every closed file in place; on a failure the rest are discarded.
bool commit_outputs(const std::vector<OutputFile*>& files, std::string& error);
// Discards them all.
void discard_outputs(const std::vector<OutputFile*>& files);

// Removes every temporary not yet put in place or discarded (the process is
// about to end at once).
void remove_temporaries();

// A whole file from one string: opened, written, closed, not yet in place.
bool write_output(const std::string& path, const std::string& contents, OutputFile& file, std::string& error);
