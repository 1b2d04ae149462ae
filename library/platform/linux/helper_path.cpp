#include "helper_path.h"

#include <charconv>
#include <cstring>

#include "proc_file.h"
#include "x11_helper_protocol.h"

namespace qz::os {

namespace {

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

std::string_view fileMappedAt(std::string_view line, std::uintptr_t address) {
    // start-end perms offset dev inode   path
    const std::uintptr_t start = hexAt(line);
    if (line.empty() || line.front() != '-') return {};
    line.remove_prefix(1);
    const std::uintptr_t end = hexAt(line);
    if (address < start || address >= end) return {};
    for (int i = 0; i < 5; ++i) skipField(line);
    if (line.empty() || line.front() != '/') return {};  // anonymous, or [heap], [stack]...
    static constexpr std::string_view kDeleted = " (deleted)";
    if (line.ends_with(kDeleted)) line.remove_suffix(kDeleted.size());
    return line;
}

bool x11HelperPath(char *path, std::size_t capacity) {
    const auto address = reinterpret_cast<std::uintptr_t>(&anchor);
    CallFile maps(pathOf(KernelSource::SelfMaps));
    // Line by line through a window of the file: a map can be megabytes long.
    char buffer[8192];
    std::size_t held = 0;
    for (;;) {
        const ssize_t got = maps.read(buffer + held, sizeof buffer - held);
        if (got <= 0) return false;
        held += static_cast<std::size_t>(got);
        std::string_view text(buffer, held);
        std::size_t newline;
        while ((newline = text.find('\n')) != std::string_view::npos) {
            const std::string_view file = fileMappedAt(text.substr(0, newline), address);
            text.remove_prefix(newline + 1);
            if (file.empty()) continue;
            const std::string_view directory = file.substr(0, file.rfind('/') + 1);
            const std::size_t length = directory.size() + sizeof x11::kHelperDirectory +
                                       sizeof x11::kHelperName;  // '/' and the zero
            if (length > capacity) return false;
            char *at = path;
            std::memcpy(at, directory.data(), directory.size());
            at += directory.size();
            std::memcpy(at, x11::kHelperDirectory, sizeof x11::kHelperDirectory - 1);
            at += sizeof x11::kHelperDirectory - 1;
            *at++ = '/';
            std::memcpy(at, x11::kHelperName, sizeof x11::kHelperName);  // with its zero
            return true;
        }
        // Keep the unfinished line; one longer than the window cannot be a path.
        if (text.size() == sizeof buffer) return false;
        std::memmove(buffer, text.data(), text.size());
        held = text.size();
    }
}

}  // namespace qz::os
