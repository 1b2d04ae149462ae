// Where the library's X11 helper program lies: in the directory qztalvex/
// beside the library's own file, wherever the library was loaded from.
// Found through the kernel's map of the process (which file the library's
// code was mapped from, by its absolute path), never through PATH, the
// current directory or anything else the host sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qz::os {

// The file a /proc/self/maps line maps, when its range holds address;
// empty otherwise. A file deleted since it was mapped (a package upgrade
// replaced it) keeps its place: the mark the kernel adds is taken off.
std::string_view fileMappedAt(std::string_view line, std::uintptr_t address);

// The helper's absolute path, zero-terminated in path; false when the map
// cannot be read or the path does not fit in capacity.
bool x11HelperPath(char *path, std::size_t capacity);

}  // namespace qz::os
