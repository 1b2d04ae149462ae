// A memory cgroup's control files of any shape: limit, usage and
// memory.stat text parsed or refused, and whatever they give makes a
// status that never claims more than the machine has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cgroup.h"
#include "text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace qz::os;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto limit = parseCgroupLimit(text);
    const auto bytes = parseCgroupBytes(text);
    // parseCgroupLimit runs parseCgroupBytes and maps its value through limitFrom, so any text
    // read as a byte count must also read as a limit.
    if (bytes && !limit) std::abort();
    MemoryStat v1, v2;
    // The loop consumes the copy lines, so text stays whole; each line goes through both versions'
    // key tables.
    for (auto lines = text; const auto line = nextLine(lines);) {
        addMemoryStatLine(v1, *line, CgroupVersion::V1);
        addMemoryStatLine(v2, *line, CgroupVersion::V2);
    }

    // A fixed machine: 24 GiB physical with 20 free, and a 32 GiB page file with 26 free, which
    // leaves 8 GiB of swap with 6 free.
    MEMORYSTATUSEX machine{};
    machine.ullTotalPhys = std::uint64_t{24} << 30;
    machine.ullAvailPhys = std::uint64_t{20} << 30;
    machine.ullTotalPageFile = std::uint64_t{32} << 30;
    machine.ullAvailPageFile = std::uint64_t{26} << 30;
    machine.ullTotalVirtual = machine.ullAvailVirtual = std::uint64_t{1} << 47;

    CgroupMemory cgroup;
    cgroup.limit = limit.value_or(kNoLimit);
    // With no byte count read, the input's length stands in as usage, so inputs of different
    // lengths give different usages.
    cgroup.usage = bytes.value_or(size);
    cgroup.inactiveFile = v2.inactiveFile.value_or(v1.inactiveFile.value_or(0));
    cgroup.swapLimit = v1.hierarchicalSwapLimit.value_or(size);
    if (v1.hierarchicalLimit) cgroup.limit = *v1.hierarchicalLimit;
    // Odd sizes give a combined memory and swap usage; even sizes leave it empty, so
    // limitedMemoryStatus counts all the machine's swap in use.
    if (size % 2) cgroup.memoryAndSwapUsage = cgroup.usage + size;

    const MEMORYSTATUSEX status = limitedMemoryStatus(machine, cgroup);
    // The status may shrink the machine's figures but never grow them, virtual memory passes
    // through unchanged, and the page file never falls below physical.
    if (status.dwMemoryLoad > 100 || status.ullAvailPhys > status.ullTotalPhys ||
        status.ullTotalPhys > machine.ullTotalPhys || status.ullAvailPhys > machine.ullAvailPhys ||
        status.ullTotalPageFile > machine.ullTotalPageFile ||
        status.ullAvailPageFile > machine.ullAvailPageFile ||
        status.ullAvailPageFile > status.ullTotalPageFile ||
        status.ullTotalPageFile < status.ullTotalPhys ||
        status.ullTotalVirtual != machine.ullTotalVirtual ||
        status.ullAvailVirtual != machine.ullAvailVirtual)
        std::abort();
    return 0;
}
