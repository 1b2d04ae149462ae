// Prints what this build of the library reports, one "name value [text]"
// line per figure, for a comparison with another build of it (of another
// word size) on the same machine in the same moment.
#include <array>
#include <cstdio>

#include "qztalvex.h"

namespace {

void printString(const char *name, decltype(&qzProcessorName) fn) {
    std::array<unsigned char, 300> buffer{};
    const long result = fn(buffer.data());
    std::printf("%s %ld %s\n", name, result, reinterpret_cast<const char *>(buffer.data()));
}

}  // namespace

int main() {
    std::printf("frequency %ld\n", static_cast<long>(qzFrequencyCounter()));
    std::printf("speed %ld\n", static_cast<long>(qzProcSpeed()));
    printString("vendor", qzProcessorVendor);
    printString("identifier", qzProcessorIdentifier);
    printString("name", qzProcessorName);
    static const char *const memory[] = {"load",         "total",    "available",    "virtual",
                                         "availvirtual", "pagefile", "availpagefile"};
    for (int selector = 1; selector <= 7; ++selector)
        std::printf("%s %ld\n", memory[selector - 1],
                    static_cast<long>(qzGetMemorySize(selector, 1)));
    std::printf("idle %ld\nkernel %ld\nuser %ld\n", static_cast<long>(qzGetIdleTime(0)),
                static_cast<long>(qzGetKernelTime(0)), static_cast<long>(qzGetUserTime(0)));
    return std::fflush(stdout) == 0 ? 0 : 1;
}
