// Where the library's X11 helper program lies: in the directory qztalvex/
// beside the library's own file, wherever the library was loaded from.
// Found through the kernel's map of the process (which range of addresses
// holds the library's code), never through PATH, the current directory or
// anything else the host sets. The file's name is read from the mapping's
// own link in /proc/self/map_files, which gives it as it is; the text of
// /proc/self/maps would give a newline in a name as the four characters
// "\012", the same as a name that holds those characters.
//
// The program runs as the caller, so it is run only from a place no other
// user can have put it: the program, its directory and the library's
// directory must each be owned by root or by the caller's own user, and be
// writable by no one else (no group or other write permission). A library
// loaded from a world-writable directory (a sticky /tmp) therefore finds
// no helper, and its X calls give their failure values.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qz::os {

// The file a /proc/self/maps line maps, when its range holds address;
// empty otherwise. A file deleted since it was mapped (a package upgrade
// replaced it) keeps its place: the mark the kernel adds is taken off.
std::string_view fileMappedAt(std::string_view line, std::uintptr_t address);

// The line's range of addresses, "start-end" as the line writes it (and as
// /proc/self/map_files names the mapping), when it holds address and maps
// a file; empty otherwise.
std::string_view rangeMappedAt(std::string_view line, std::uintptr_t address);

// Whether an entry (as stat describes it) of the given type (S_IFDIR,
// S_IFREG) may lie on the helper's path for a process running as caller:
// owned by root or by caller, writable by neither group nor others. The
// overflow uid (overflow: what a user namespace shows for an unmapped
// owner) is nobody's own, whatever the caller.
bool trustworthy(const struct stat &entry, mode_t type, uid_t caller, uid_t overflow);

// The helper's absolute path, zero-terminated in path; false when the map
// cannot be read, the path does not fit in capacity, or any part of it is
// not trustworthy.
bool x11HelperPath(char *path, std::size_t capacity);

// The kernel's overflow uid (/proc/sys/kernel/overflowuid, 65534 unless set).
uid_t overflowUid();

}  // namespace qz::os
