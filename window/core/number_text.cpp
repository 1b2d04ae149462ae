#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace talvex {
namespace {

constexpr int kSignificantDigits = 6;

std::string withSign(std::string digits, bool negative) {
    // The digits come without a sign; a number that is not negative gets
    // the space where a minus would stand.
    return (negative ? "-" : " ") + digits;
}

// std::to_chars never consults the locale: no grouping, '.' as the point.
std::string format(double magnitude, std::chars_format how, int precision) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, magnitude, how, precision);
    return {text, result.ptr};
}

std::string plainDecimal(double magnitude) {
    const int exponent = int(std::floor(std::log10(magnitude)));
    const int decimals = std::max(0, kSignificantDigits - 1 - exponent);
    std::string text = format(magnitude, std::chars_format::fixed, decimals);
    if (text.find('.') != std::string::npos) {
        while (text.ends_with('0')) text.pop_back();
        if (text.ends_with('.')) text.pop_back();
    }
    return text;
}

}  // namespace

std::string numberText(std::int32_t value) {
    // Widened so that the lowest value has a magnitude too.
    const std::int64_t wide = value;
    return withSign(std::to_string(wide < 0 ? -wide : wide), wide < 0);
}

std::string numberText(double value) {
    if (std::isnan(value)) return withSign("nan", false);
    const bool negative = std::signbit(value) && value != 0.0;
    const double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) return withSign("inf", negative);
    if (magnitude == 0.0) return withSign("0", false);
    if (magnitude < 1e-9 || magnitude >= 1e15)
        return withSign(format(magnitude, std::chars_format::general, kSignificantDigits),
                        negative);
    return withSign(plainDecimal(magnitude), negative);
}

}  // namespace talvex
