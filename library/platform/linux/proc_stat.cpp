/*
 * Reads the aggregate first line of /proc/stat into tick counts per column, then systemTimes sums
 * those ticks into idle, kernel and user totals in 100-ns intervals.
 */
#include "proc_stat.h"

#include "saturate.h"
#include "text.h"

namespace qz::os {
namespace {

// Ticks to 100-ns intervals without overflowing on the way.
std::uint64_t intervals(std::uint64_t ticks, std::uint64_t perSecond) {
    // At 100 ticks per second, 250 ticks become 250 × 10,000,000 / 100 = 25,000,000 intervals (2.5
    // s).
    return qz::saturatingMultiplyDivide(ticks, 10'000'000, perSecond);
}

}  // namespace

std::optional<CpuTicks> parseStatCpu(std::string_view text) {
    auto line = nextLine(text);
    if (!line || !line->starts_with("cpu ")) return std::nullopt;
    auto rest = line->substr(4);

    // Member pointers in the kernel's column order; a shorter line stops the loop early and leaves
    // the later fields 0.
    std::uint64_t CpuTicks::*const columns[] = {
        &CpuTicks::user,   &CpuTicks::nice, &CpuTicks::system,  &CpuTicks::idle,
        &CpuTicks::iowait, &CpuTicks::irq,  &CpuTicks::softirq, &CpuTicks::steal};
    CpuTicks ticks;
    unsigned read = 0;
    for (auto column : columns) {
        skipBlanks(rest);
        if (rest.empty()) break;
        const auto value = takeDecimal(rest);
        // A number must end at a blank or at the line's end, so "12x" fails rather than giving 12.
        if (!value || (!rest.empty() && rest.front() != ' ')) return std::nullopt;
        ticks.*column = *value;
        ++read;
    }
    // Guest columns may follow; they are already inside user and nice.
    for (skipBlanks(rest); !rest.empty(); skipBlanks(rest))
        if (!takeDecimal(rest) || (!rest.empty() && rest.front() != ' ')) return std::nullopt;
    // Fewer than user, nice, system and idle is not a usable line.
    if (read < 4) return std::nullopt;
    return ticks;
}

SystemTimes systemTimes(const CpuTicks &ticks, std::uint64_t ticksPerSecond) {
    std::uint64_t kernel = 0;
    // idle and iowait go into kernel as well as into idle below.
    for (const auto ticksOf :
         {ticks.system, ticks.irq, ticks.softirq, ticks.steal, ticks.idle, ticks.iowait})
        kernel = qz::saturatingAdd(kernel, ticksOf);
    const std::uint64_t idle = qz::saturatingAdd(ticks.idle, ticks.iowait);
    const std::uint64_t user = qz::saturatingAdd(ticks.user, ticks.nice);
    return {intervals(idle, ticksPerSecond), intervals(kernel, ticksPerSecond),
            intervals(user, ticksPerSecond)};
}

}  // namespace qz::os
