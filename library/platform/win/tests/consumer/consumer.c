/* A program as a user of the Windows package writes it: the header and an
 * import library, nothing else. It names every function, so linking
 * it proves that the import library offers each one as the header declares
 * it; then it checks what it reads against the system's own answer. Exit
 * status 0 when all agree. */
#include <limits.h>
#include <qztalvex.h>
#include <stdio.h>
#include <windows.h>

static int32_t kilobytes(DWORDLONG bytes) {
    bytes /= 1024;
    return bytes > INT_MAX ? INT_MAX : (int32_t)bytes;
}

int main(void) {
    /* Every import, so that the link must resolve each. */
    const void *const all[] = {
        (const void *)qzFrequencyCounter,    (const void *)qzGetIdleTime,
        (const void *)qzGetKernelTime,       (const void *)qzGetMemorySize,
        (const void *)qzGetUserTime,         (const void *)qzHighCounterEnd,
        (const void *)qzHighCounterStart,    (const void *)qzProcSpeed,
        (const void *)qzProcessorIdentifier, (const void *)qzProcessorName,
        (const void *)qzProcessorVendor,     (const void *)qzSetPriorityHigh,
        (const void *)qzSetPriorityIdle,     (const void *)qzSetPriorityNormal,
        (const void *)qzSetPriorityReal,     (const void *)qzShowCursor,
        (const void *)qzGetMemoryStatus,     (const void *)qzGetSystemTimes,
        (const void *)qzGetCounter,
    };
    int failures = 0;
    for (size_t i = 0; i < sizeof all / sizeof all[0]; ++i) {
        if (!all[i]) {
            printf("function %u: no address\n", (unsigned)i);
            ++failures;
        }
    }

    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        printf("GlobalMemoryStatusEx failed\n");
        return 1;
    }
    const struct {
        int32_t selector;
        int32_t expected;
    } memory[] = {{2, kilobytes(status.ullTotalPhys)}, {4, kilobytes(status.ullTotalVirtual)}};
    for (size_t i = 0; i < sizeof memory / sizeof memory[0]; ++i) {
        const int32_t got = qzGetMemorySize(memory[i].selector, 1);
        printf("qzGetMemorySize(%d, 1) = %d, the system: %d\n", (int)memory[i].selector, (int)got,
               (int)memory[i].expected);
        failures += got != memory[i].expected;
    }

    QzMemoryStatus record;
    record.size = sizeof record;
    const int32_t filled = qzGetMemoryStatus(&record);
    printf("qzGetMemoryStatus: %d, total physical %llu, the system: %llu\n", (int)filled,
           (unsigned long long)record.totalPhysical, (unsigned long long)status.ullTotalPhys);
    failures += !filled || record.totalPhysical != status.ullTotalPhys;

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const int32_t counter = qzFrequencyCounter();
    const int32_t expected = frequency.QuadPart > INT_MAX ? INT_MAX : (int32_t)frequency.QuadPart;
    printf("qzFrequencyCounter() = %d, the system: %d\n", (int)counter, (int)expected);
    failures += counter != expected;
    return failures == 0 ? 0 : 1;
}
