/*
 * Finds the helper program kept beside this library's own file. x11HelperPath reads
 * /proc/self/maps a window at a time and picks the line whose address range holds a function of
 * this file and whose mapping names a file. It reads that range's /proc/self/map_files link for
 * the library's path. helperBeside then builds the library's directory, the helper directory and
 * the helper's name in the caller's buffer, checking each with stat and trustworthy before adding
 * the next. overflowUid gives the uid that trustworthy will not accept as an owner.
 */
#include "helper_path.h"

#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "proc_file.h"
#include "x11_helper_protocol.h"

namespace qz::os {

namespace {

// Parses the hexadecimal digits at the front and moves text past them; with no digits it returns 0
// and leaves text as it was, so the caller's check on the next character decides.
std::uintptr_t hexAt(std::string_view &text) {
    std::uintptr_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{}) return 0;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// Skips one field and the blanks after it.
void skipField(std::string_view &text) {
    const auto blank = text.find(' ');
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
}

// Marks this file's code for the map: any address of the library's will do.
void anchor() {}

}  // namespace

// The "start-end" text of line, given only when fileMappedAt finds address inside the range with a
// file behind it; map_files names its links by exactly that text.
std::string_view rangeMappedAt(std::string_view line, std::uintptr_t address) {
    const std::string_view range = line.substr(0, line.find(' '));
    return fileMappedAt(line, address).empty() ? std::string_view{} : range;
}

// The owner must be root or the caller, and the caller does not count when it is the overflow uid,
// the id an unmapped owner shows as. The type must match, and neither group nor others may write.
bool trustworthy(const struct stat &entry, mode_t type, uid_t caller, uid_t overflow) {
    const bool owner = entry.st_uid == 0 || (entry.st_uid == caller && caller != overflow);
    return (entry.st_mode & S_IFMT) == type && owner && (entry.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

uid_t overflowUid() {
    char text[32];
    const ssize_t length = readFile("/proc/sys/kernel/overflowuid", text, sizeof text);
    std::string_view value(text, length > 0 ? static_cast<std::size_t>(length) : 0);
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
    unsigned long uid = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), uid);
    // An unreadable or garbled value, or 0, falls back to 65534.
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() || uid == 0)
        return 65534;
    return static_cast<uid_t>(uid);
}

std::string_view fileMappedAt(std::string_view line, std::uintptr_t address) {
    // start-end perms offset dev inode   path
    const std::uintptr_t start = hexAt(line);
    if (line.empty() || line.front() != '-') return {};
    line.remove_prefix(1);
    const std::uintptr_t end = hexAt(line);
    if (address < start || address >= end) return {};
    // After the end address the text is " perms offset dev inode   path": the first call removes
    // only the leading blank, and the next four remove the fields, leaving the path, which may
    // itself contain blanks.
    for (int i = 0; i < 5; ++i) skipField(line);
    if (line.empty() || line.front() != '/') return {};  // anonymous, or [heap], [stack]...
    static constexpr std::string_view kDeleted = " (deleted)";
    if (line.ends_with(kDeleted)) line.remove_suffix(kDeleted.size());
    return line;
}

namespace {

// The helper's path from the library's file, once every part of it is
// trustworthy.
bool helperBeside(std::string_view library, char *path, std::size_t capacity) {
    static constexpr std::string_view kDeleted = " (deleted)";
    if (library.ends_with(kDeleted)) library.remove_suffix(kDeleted.size());
    if (library.empty() || library.front() != '/') return false;
    const std::string_view directory = library.substr(0, library.rfind('/') + 1);
    // Each sizeof counts a terminating zero: the directory's stands for the '/' before the name,
    // and the name's for the final zero.
    const std::size_t length = directory.size() + sizeof x11::kHelperDirectory +
                               sizeof x11::kHelperName;  // '/' and the zero
    if (length > capacity) return false;
    const uid_t caller = geteuid(), overflow = overflowUid();
    struct stat entry {};
    char *at = path;
    std::memcpy(at, directory.data(), directory.size());
    at += directory.size();
    *at = '\0';
    // Each level is checked before the next is appended, so a later stat never looks through an
    // untrusted directory.
    if (stat(path, &entry) != 0 || !trustworthy(entry, S_IFDIR, caller, overflow)) return false;
    std::memcpy(at, x11::kHelperDirectory, sizeof x11::kHelperDirectory - 1);
    at += sizeof x11::kHelperDirectory - 1;
    *at = '\0';
    if (stat(path, &entry) != 0 || !trustworthy(entry, S_IFDIR, caller, overflow)) return false;
    *at++ = '/';
    std::memcpy(at, x11::kHelperName, sizeof x11::kHelperName);  // with its zero
    return stat(path, &entry) == 0 && trustworthy(entry, S_IFREG, caller, overflow);
}

}  // namespace

bool x11HelperPath(char *path, std::size_t capacity) {
    const auto address = reinterpret_cast<std::uintptr_t>(&anchor);
    CallFile maps(pathOf(KernelSource::SelfMaps));
    // Line by line through a window of the file: a map can be megabytes long.
    char buffer[8192];
    std::size_t held = 0;
    for (;;) {
        const ssize_t got = maps.read(buffer + held, sizeof buffer - held);
        // End of file with no line holding anchor, or a read error: no path is found.
        if (got <= 0) return false;
        held += static_cast<std::size_t>(got);
        std::string_view text(buffer, held);
        std::size_t newline;
        while ((newline = text.find('\n')) != std::string_view::npos) {
            const std::string_view range = rangeMappedAt(text.substr(0, newline), address);
            text.remove_prefix(newline + 1);
            if (range.empty()) continue;
            char link[96];
            const int written = std::snprintf(link, sizeof link, "/proc/self/map_files/%.*s",
                                              static_cast<int>(range.size()), range.data());
            if (written <= 0 || static_cast<std::size_t>(written) >= sizeof link) return false;
            char library[PATH_MAX + 16];
            const ssize_t length = readlink(link, library, sizeof library);
            // A link that fills the whole buffer may have been cut short, so it is refused.
            if (length <= 0 || static_cast<std::size_t>(length) >= sizeof library) return false;
            return helperBeside(std::string_view(library, static_cast<std::size_t>(length)), path,
                                capacity);
        }
        // Keep the unfinished line; one longer than the window cannot be a path.
        if (text.size() == sizeof buffer) return false;
        // The unfinished line moves to the front of the buffer so the next read can complete it.
        std::memmove(buffer, text.data(), text.size());
        held = text.size();
    }
}

}  // namespace qz::os
