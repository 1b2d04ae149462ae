#include "cpuinfo.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>

#include "saturate.h"
#include "text.h"

namespace qz::os {
namespace {

bool isX86_64(std::string_view machine) {
    return machine == "x86_64" || machine == "amd64";
}

bool isX86_32(std::string_view machine) {
    return machine == "x86" || (machine.size() == 4 && machine[0] == 'i' && machine[1] >= '3' &&
                                machine[1] <= '6' && machine.substr(2) == "86");
}

bool isArm64(std::string_view machine) {
    return machine == "aarch64" || machine == "aarch64_be" || machine == "arm64";
}

bool isArm(std::string_view machine) {
    return isArm64(machine) || machine.starts_with("arm");
}

// A whole field value that is an unsigned decimal number, nothing else.
std::optional<std::uint64_t> wholeDecimal(std::string_view text) {
    const auto value = takeDecimal(text);
    if (!value || !text.empty()) return std::nullopt;
    return value;
}

// "0x41" or "0xd46": the whole value as a hexadecimal number.
std::optional<std::uint32_t> wholeHex(std::string_view text) {
    if (!text.starts_with("0x") && !text.starts_with("0X")) return std::nullopt;
    text.remove_prefix(2);
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "2095.990" in thousandths (2095990); digits after the third are dropped.
std::optional<std::uint64_t> wholeThousandths(std::string_view text) {
    const auto whole = takeDecimal(text);
    if (!whole) return std::nullopt;
    std::uint64_t value = qz::saturatingMultiply(*whole, 1000);
    if (text.starts_with('.')) {
        text.remove_prefix(1);
        std::uint64_t scale = 100;
        std::size_t digits = 0;
        for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
            value =
                qz::saturatingAdd(value, static_cast<std::uint64_t>(text[digits] - '0') * scale);
            scale /= 10;
        }
        if (digits == 0) return std::nullopt;
        text.remove_prefix(digits);
    }
    if (!text.empty()) return std::nullopt;
    return value;
}

// A clock figure worth recording: above 0. One too large for the signed
// 32-bit result is the largest that fits, like every figure too large.
std::optional<std::uint32_t> clock(std::uint64_t mhz) {
    if (mhz == 0) return std::nullopt;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(mhz, INT32_MAX));
}

// flag as a whole word of the flags line. The line runs to hundreds of
// characters, so it is searched rather than split.
bool hasFlag(std::string_view flags, std::string_view flag) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    for (auto at = flags.find(flag); at != std::string_view::npos; at = flags.find(flag, at + 1)) {
        const auto end = at + flag.size();
        if ((at == 0 || isBlank(flags[at - 1])) && (end == flags.size() || isBlank(flags[end])))
            return true;
    }
    return false;
}

// The fields of the block that the values are made from; each is the value
// of the first line with that key.
struct Fields {
    std::optional<std::string_view> modelName, vendorId, family, model, stepping, flags, bogomips,
        cpuMhz, implementer, architecture, part, revision;
};

struct Wanted {
    std::string_view key;
    std::optional<std::string_view> Fields::*field;
};

constexpr Wanted kWanted[] = {
    {"model name", &Fields::modelName},
    {"vendor_id", &Fields::vendorId},
    {"cpu family", &Fields::family},
    {"model", &Fields::model},
    {"stepping", &Fields::stepping},
    {"flags", &Fields::flags},
    {"bogomips", &Fields::bogomips},
    {"cpu MHz", &Fields::cpuMhz},
    {"CPU implementer", &Fields::implementer},
    {"CPU architecture", &Fields::architecture},
    {"CPU part", &Fields::part},
    {"CPU revision", &Fields::revision},
};

void take(Fields &fields, const Field &field) {
    for (const auto &wanted : kWanted) {
        if (field.key != wanted.key) continue;
        auto &slot = fields.*wanted.field;
        if (!slot) slot = field.value;
        return;
    }
}

// A short value formatted in place; missing, rather than cut short, when
// it would not fit.
[[gnu::format(printf, 1, 2)]] std::optional<ShortText> formatted(const char *format, ...) {
    ShortText out;
    std::va_list arguments;
    va_start(arguments, format);
    const int size = std::vsnprintf(out.bytes, sizeof out.bytes, format, arguments);
    va_end(arguments);
    if (size < 0 || static_cast<std::size_t>(size) >= sizeof out.bytes) return std::nullopt;
    out.size = static_cast<std::uint8_t>(size);
    return out;
}

using Wide = unsigned long long;

std::optional<ShortText> x86Identifier(const Fields &f, const char *prefix) {
    if (!f.family || !f.model || !f.stepping) return std::nullopt;
    const auto family = wholeDecimal(*f.family), model = wholeDecimal(*f.model),
               stepping = wholeDecimal(*f.stepping);
    if (!family || !model || !stepping) return std::nullopt;
    return formatted("%s Family %llu Model %llu Stepping %llu", prefix, Wide{*family}, Wide{*model},
                     Wide{*stepping});
}

// "ARMv8 (64-bit) Family 8 Model D4B Revision   0": the part number in
// hexadecimal, the revision right-aligned in three places.
std::optional<ShortText> arm64Identifier(const Fields &f) {
    if (!f.architecture || !f.part || !f.revision) return std::nullopt;
    const auto architecture = wholeDecimal(*f.architecture);
    const auto part = wholeHex(*f.part);
    const auto revision = wholeDecimal(*f.revision);
    if (!architecture || !part || !revision) return std::nullopt;
    return formatted("ARMv8 (64-bit) Family %llu Model %X Revision %3llu", Wide{*architecture},
                     unsigned{*part}, Wide{*revision});
}

std::optional<ShortText> identifier(const Fields &f, std::string_view machine) {
    if (isX86_64(machine))
        return x86Identifier(f, f.vendorId == "GenuineIntel" ? "Intel64" : "AMD64");
    if (isX86_32(machine)) return x86Identifier(f, "x86");
    if (isArm64(machine)) return arm64Identifier(f);
    return std::nullopt;
}

std::optional<std::string_view> vendor(const Fields &f, std::string_view machine) {
    if (f.vendorId) return f.vendorId;
    if (!isArm(machine) || !f.implementer) return std::nullopt;
    const auto code = wholeHex(*f.implementer);
    if (!code) return std::nullopt;
    return armImplementerName(*code);
}

// The rated clock. With a constant-rate time-stamp counter, the kernel's
// bogomips for cpu0 is twice the counter's rate, which is the rated clock;
// "cpu MHz" is a momentary reading and only the next best thing.
std::optional<std::uint32_t> mhz(const Fields &f, std::string_view machine) {
    if ((isX86_64(machine) || isX86_32(machine)) && f.flags && hasFlag(*f.flags, "constant_tsc") &&
        f.bogomips) {
        if (const auto milli = wholeThousandths(*f.bogomips))
            if (const auto rated = clock(qz::saturatingAdd(*milli, 1000) / 2000)) return rated;
    }
    if (f.cpuMhz)
        if (const auto milli = wholeThousandths(*f.cpuMhz))
            return clock(qz::saturatingAdd(*milli, 500) / 1000);
    return std::nullopt;
}

}  // namespace

Block firstBlock(std::string_view text) {
    for (std::size_t at = text.find('\n'); at != std::string_view::npos;
         at = text.find('\n', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == '\n') return {text.substr(0, at + 2), true};
    }
    // A blank line at the very start ends an empty block.
    if (text.starts_with('\n')) return {text.substr(0, 1), true};
    return {text, false};
}

ProcessorValues readProcessorValues(std::string_view block, std::string_view machine) {
    Fields fields;
    while (const auto line = nextLine(block)) {
        if (line->empty()) break;
        if (const auto field = splitField(*line)) take(fields, *field);
    }
    ProcessorValues values;
    values.name = fields.modelName;
    values.vendor = vendor(fields, machine);
    values.identifier = identifier(fields, machine);
    values.mhz = mhz(fields, machine);
    return values;
}

std::optional<std::uint32_t> mhzFromKilohertz(std::string_view text) {
    const auto khz = takeDecimal(text);
    if (!khz || !(text.empty() || text == "\n")) return std::nullopt;
    return clock(qz::saturatingAdd(*khz, 500) / 1000);
}

std::optional<std::string_view> armImplementerName(std::uint32_t code) {
    struct Implementer {
        std::uint32_t code;
        std::string_view name;
    };
    // The implementer codes of the main ID register, as Arm assigns them.
    static constexpr Implementer kImplementers[] = {
        {0x41, "ARM"},       {0x42, "Broadcom"},  {0x43, "Cavium"},   {0x44, "DEC"},
        {0x46, "Fujitsu"},   {0x48, "HiSilicon"}, {0x49, "Infineon"}, {0x4d, "Motorola"},
        {0x4e, "NVIDIA"},    {0x50, "APM"},       {0x51, "Qualcomm"}, {0x53, "Samsung"},
        {0x56, "Marvell"},   {0x61, "Apple"},     {0x66, "Faraday"},  {0x69, "Intel"},
        {0x6d, "Microsoft"}, {0x70, "Phytium"},   {0xc0, "Ampere"},
    };
    for (const auto &implementer : kImplementers)
        if (implementer.code == code) return implementer.name;
    return std::nullopt;
}

}  // namespace qz::os
