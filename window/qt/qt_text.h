// The core's texts as Qt strings: ASCII/UTF-8 views of the layout and the
// UTF-16 captions the actions build.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace talvex {

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline QString toQString(const std::u16string &text) {
    return QString::fromStdU16String(text);
}

}  // namespace talvex
