/*
 * Pure string_view helpers for the kernel's text files; those that take text by reference move the
 * caller's view past what they read, and one that fails leaves it as it was.
 */
#include "text.h"

#include <charconv>

namespace qz::os {

std::optional<std::string_view> nextLine(std::string_view &text) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const auto line = text.substr(0, end);
    // Skipping end + 1 drops the newline as well, so the next call starts on the following line.
    text.remove_prefix(end + 1);
    return line;
}

void skipBlanks(std::string_view &text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

std::optional<std::uint64_t> takeDecimal(std::string_view &text) {
    std::uint64_t value = 0;
    // from_chars takes no sign or leading blank, so "-1" and " 5" fail.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

std::optional<Field> splitField(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
    auto value = line.substr(colon + 1);
    skipBlanks(value);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return Field{key, value};
}

}  // namespace qz::os
