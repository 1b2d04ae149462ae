#include "actions.h"

#include "number_text.h"

namespace talvex {
namespace {

using F = LibraryFunction;

// Unit arguments: kilobytes for the memory figures, minutes for the times.
constexpr std::int32_t kKilobytes = 1;
constexpr std::int32_t kMinutes = 1;

// Captions are built from ASCII texts and numbers, and from bytes of the
// 8-bit code page.
std::u16string text(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

struct MemoryRow {
    std::string_view label;
    std::string_view text;
};
// By selector, 1 to 7. Every text is 12 characters.
constexpr std::array<MemoryRow, 7> kMemoryRows = {{
    {"Label1", "Memory %   :"},
    {"Label2", "Memory Ph  :"},
    {"Label3", "Memory AvPh:"},
    {"Label4", "Memory Virt:"},
    {"Label5", "Memory AvVr:"},
    {"Label6", "Memory Page:"},
    {"Label7", "Memory AvPg:"},
}};

}  // namespace

template <LibraryFunction Function, typename... Arguments>
std::int32_t Actions::call(Arguments... arguments) {
    FunctionAddress &slot = bound_[std::size_t(Function)];
    if (!slot) slot = window_.bindName(exportName(Function));
    using Type = typename LibraryFunctionType<Function>::type;
    return reinterpret_cast<Type>(slot)(arguments...);
}

void Actions::memoryFigures() {
    for (std::int32_t selector = 1; selector <= 7; ++selector) {
        const MemoryRow &row = kMemoryRows[std::size_t(selector - 1)];
        const std::int32_t figure = call<F::qzGetMemorySize>(selector, kKilobytes);
        window_.setCaption(row.label, text(row.text) + text(numberText(figure)));
    }
}

void Actions::timeRepaint() {
    const std::int32_t frequency = call<F::qzFrequencyCounter>();
    call<F::qzHighCounterStart>();
    window_.repaintWhole();
    const std::int32_t ticks = call<F::qzHighCounterEnd>();
    // A counter without a frequency gives no time; the window says so
    // instead of dividing by zero.
    const std::string seconds = frequency == 0
                                    ? " unavailable"
                                    : numberText(double(ticks) / double(frequency)) + " seconds";
    window_.setCaption("Label12", text("Time to refresh form is:") + text(seconds));
}

void Actions::systemTimes() {
    const std::int32_t idle = call<F::qzGetIdleTime>(kMinutes);
    window_.setCaption("Label28", text("Idle:") + text(numberText(idle)));
    const std::int32_t kernel = call<F::qzGetKernelTime>(kMinutes);
    window_.setCaption("Label29", text("Kernel:") + text(numberText(kernel)));
    const std::int32_t user = call<F::qzGetUserTime>(kMinutes);
    window_.setCaption("Label30", text("User:") + text(numberText(user)));
}

void Actions::processorDescription() {
    using Reading = std::int32_t (Actions::*)(unsigned char *);
    struct Row {
        Reading reading;
        std::string_view start;
        std::string_view label;
    };
    static constexpr std::array<Row, 3> kRows = {{
        {&Actions::call<F::qzProcessorName, unsigned char *>, "Name:", "Label23"},
        {&Actions::call<F::qzProcessorVendor, unsigned char *>, "Vendor:", "Label22"},
        {&Actions::call<F::qzProcessorIdentifier, unsigned char *>, "Identifier:", "Label21"},
    }};
    // Byte 1 of the scratch array is scratch[0]; the array lives for this
    // click only.
    std::array<unsigned char, kLentBytes> scratch;
    for (const Row &row : kRows) {
        scratch.fill(0);
        (this->*row.reading)(scratch.data());
        // Every non-zero byte of the 255 counts: a zero is skipped, not
        // taken as the end of the string.
        std::string bytes;
        for (std::size_t i = 0; i < kScratchBytes; ++i) {
            if (scratch[i] != 0) bytes += char(scratch[i]);
        }
        window_.setCaption(row.label, text(row.start) + window_.fromCodePage(bytes));
    }
    const std::int32_t speed = call<F::qzProcSpeed>();
    window_.setCaption("Label11", text("Speed in MHZ:") + text(numberText(speed)));
    const std::int32_t frequency = call<F::qzFrequencyCounter>();
    window_.setCaption("Label25",
                       text("Tick counter per one seccond:") + text(numberText(frequency)));
}

void Actions::speedIntoLabel() {
    window_.setCaption("Label16", text(numberText(call<F::qzProcSpeed>())));
}

}  // namespace talvex
