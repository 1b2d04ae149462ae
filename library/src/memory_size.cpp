// qzGetMemorySize and qzGetMemoryStatus: the current memory status.
//
// Both come from one GlobalMemoryStatusEx record, which holds every figure
// in 64 bits; qzGetMemorySize picks one and cuts it to its 32-bit result,
// qzGetMemoryStatus hands the record on whole.

#include "caller_record.h"
#include "platform.h"
#include "qztalvex.h"
#include "saturate.h"

namespace {

enum Selector : std::int32_t {
    kMemoryLoad = 1,
    kTotalPhysical = 2,
    kAvailablePhysical = 3,
    kTotalVirtual = 4,
    kAvailableVirtual = 5,
    kTotalPageFile = 6,
    kAvailablePageFile = 7,
};

enum Unit : std::int32_t { kKilobytes = 1, kMegabytes = 2 };

// One reading of the system; a failed one reads as all zeros.
bool readMemoryStatus(MEMORYSTATUSEX &status) {
    status = MEMORYSTATUSEX{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) return true;
    status = MEMORYSTATUSEX{};
    return false;
}

std::uint64_t pick(const MEMORYSTATUSEX &status, std::int32_t selector) {
    switch (selector) {
        case kMemoryLoad: return status.dwMemoryLoad;
        case kTotalPhysical: return status.ullTotalPhys;
        case kAvailablePhysical: return status.ullAvailPhys;
        case kTotalVirtual: return status.ullTotalVirtual;
        case kAvailableVirtual: return status.ullAvailVirtual;
        case kTotalPageFile: return status.ullTotalPageFile;
        case kAvailablePageFile: return status.ullAvailPageFile;
        default: return 0;
    }
}

}  // namespace

extern "C" QZ_API std::int32_t QZ_CALL qzGetMemorySize(std::int32_t selector, std::int32_t unit) {
    // Asked afresh whatever the arguments.
    MEMORYSTATUSEX status;
    if (!readMemoryStatus(status)) return 0;

    std::uint64_t value = pick(status, selector);
    if (selector <= kMemoryLoad) return qz::saturate(value);  // a percentage is never scaled
    if (unit == kKilobytes) value /= 1024;
    if (unit == kMegabytes) value = value / 1024 / 1024;
    return qz::saturate(value);
}

extern "C" QZ_API std::int32_t QZ_CALL qzGetMemoryStatus(QzMemoryStatus *status) {
    return qz::fillCallerRecord(status, [](QzMemoryStatus &out) {
        MEMORYSTATUSEX read;
        if (!readMemoryStatus(read)) return false;
        out.loadPercent = read.dwMemoryLoad;
        out.totalPhysical = read.ullTotalPhys;
        out.availablePhysical = read.ullAvailPhys;
        out.totalVirtual = read.ullTotalVirtual;
        out.availableVirtual = read.ullAvailVirtual;
        out.totalPageFile = read.ullTotalPageFile;
        out.availablePageFile = read.ullAvailPageFile;
        return true;
    });
}
