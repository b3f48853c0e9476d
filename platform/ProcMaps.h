// Parsing of /proc/<id>/maps, kept apart from reading it so that tests and the fuzzer feed
// it lines directly.
#pragma once

#include <string>
#include <string_view>

struct MapsLine {
    bool executable = false;
    std::string_view path; // as the kernel wrote it; empty for an anonymous mapping
};

// One line, without its newline: "start-end perms offset dev inode [path]". False when the
// line does not have that shape.
bool ParseMapsLine(std::string_view line, MapsLine& out);

// Whether the line maps something executable, looking no further than its permissions: most
// lines are not, and skipping them early halves the cost of a snapshot. Agrees with
// ParseMapsLine on every line that one accepts.
bool IsExecutableLine(std::string_view line);

// A file on disk, as opposed to pseudo entries ([heap], [vdso], anon_inode:..., memfd files).
bool IsLoadedFilePath(std::string_view path);

// The kernel writes a newline in a path as the four bytes "\012".
std::string DecodeMapsPath(std::string_view path);
