// Small helpers for reading the kernel's text files: lines, "Key: value"
// fields and decimal numbers. Pure functions over string_view; nothing here
// touches the file system. Defined here, inline, because the parsers call
// them once or more per line of text and the calls cost more than the work.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qz::os {

// Takes the next complete line (without its '\n') off the front of text.
// A last line with no newline is incomplete, cut off mid-write or mid-read,
// and is not returned.
inline std::optional<std::string_view> nextLine(std::string_view &text) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const auto line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return line;
}

// Skips spaces and tabs at the front of text.
inline void skipBlanks(std::string_view &text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// Reads an unsigned decimal number off the front of text. Fails, consuming
// nothing, on no digits or on a value past 2^64 - 1.
inline std::optional<std::uint64_t> takeDecimal(std::string_view &text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// Splits "Key<blanks>: value" into key and the value with blanks trimmed.
// Fails when the line has no colon.
struct Field {
    std::string_view key;
    std::string_view value;
};
inline std::optional<Field> splitField(std::string_view line) {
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
