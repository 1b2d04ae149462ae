/* A stand-in for the qztalvex library with scripted answers, for the Python
 * package's tests of what the real machine cannot show: figures past 2 TiB,
 * and every failure value. The tests set the fake* variables through ctypes;
 * each function answers from them the way the library answers from the
 * system (the same units, the same saturation at 2147483647). Built a
 * second time without the three record functions, as a library older than
 * 1.1 is. */
#include <stdint.h>
#include <string.h>

#include "qztalvex.h"

#define SATURATED INT32_MAX

/* Memory figures in bytes by selector (1 the load, unscaled); while
 * fakeMemoryFailures is above 0, each call fails (0) and counts it down. */
int64_t fakeMemory[8];
int32_t fakeMemoryFailures;
/* Idle, kernel and user time in seconds. */
int64_t fakeTimes[3];
int32_t fakeCounterStart, fakeCounterEnd, fakeFrequency, fakeSpeed;
/* Name, identifier and vendor: the value, or a status to fail with. */
char fakeStrings[3][300];
int32_t fakeStringStatus[3];
/* What the priority and cursor calls were given: which class (1 realtime
 * to 4 idle), the window, and the show flag. */
int32_t fakePriorityResult, fakePriorityCalled, fakeWindow, fakeCursorCount, fakeShow;

static int32_t saturate(int64_t value) {
    return value > SATURATED ? SATURATED : (int32_t)value;
}

int32_t qzGetMemorySize(int32_t selector, int32_t unit) {
    if (fakeMemoryFailures > 0) {
        --fakeMemoryFailures;
        return 0;
    }
    if (selector < 1 || selector > 7) return 0;
    int64_t value = fakeMemory[selector];
    if (selector == 1) return saturate(value);
    if (unit == 1) value /= 1024;
    if (unit == 2) value = value / 1024 / 1024;
    return saturate(value);
}

static int32_t cpuTime(int which, int32_t unit) {
    return saturate(unit == 1 ? fakeTimes[which] / 60 : fakeTimes[which]);
}
int32_t qzGetIdleTime(int32_t unit) {
    return cpuTime(0, unit);
}
int32_t qzGetKernelTime(int32_t unit) {
    return cpuTime(1, unit);
}
int32_t qzGetUserTime(int32_t unit) {
    return cpuTime(2, unit);
}

int32_t qzHighCounterStart(void) {
    return fakeCounterStart;
}
int32_t qzHighCounterEnd(void) {
    return fakeCounterEnd;
}
int32_t qzFrequencyCounter(void) {
    return fakeFrequency;
}
int32_t qzProcSpeed(void) {
    return fakeSpeed;
}

static int32_t processorString(int which, unsigned char *buffer) {
    if (fakeStringStatus[which] != 0) return fakeStringStatus[which];
    const size_t length = strlen(fakeStrings[which]);
    memcpy(buffer, fakeStrings[which], length + 1);
    return (int32_t)length + 2;
}
int32_t qzProcessorName(unsigned char *buffer) {
    return processorString(0, buffer);
}
int32_t qzProcessorIdentifier(unsigned char *buffer) {
    return processorString(1, buffer);
}
int32_t qzProcessorVendor(unsigned char *buffer) {
    return processorString(2, buffer);
}

static int32_t setPriority(int32_t which, int32_t window) {
    fakePriorityCalled = which;
    fakeWindow = window;
    return fakePriorityResult;
}
int32_t qzSetPriorityReal(int32_t window) {
    return setPriority(1, window);
}
int32_t qzSetPriorityHigh(int32_t window) {
    return setPriority(2, window);
}
int32_t qzSetPriorityNormal(int32_t window) {
    return setPriority(3, window);
}
int32_t qzSetPriorityIdle(int32_t window) {
    return setPriority(4, window);
}

int32_t qzShowCursor(int32_t show) {
    fakeShow = show;
    return fakeCursorCount;
}

#ifndef QZ_FAKE_BEFORE_RECORDS
/* The records: memory from fakeMemory (bytes, in full), times in 100-ns
 * units, the counter's ticks; while fakeRecordFailures is above 0, each
 * call fails and counts it down. */
int64_t fakeTimeUnits[3];
int64_t fakeTicks;
int32_t fakeRecordFailures;

static int failing(void) {
    if (fakeRecordFailures <= 0) return 0;
    --fakeRecordFailures;
    return 1;
}

int32_t qzGetMemoryStatus(QzMemoryStatus *status) {
    if (!status || status->size < sizeof *status) return 0;
    const uint32_t size = status->size;
    memset(status, 0, sizeof *status);
    status->size = size;
    if (failing()) return 0;
    status->loadPercent = (uint32_t)fakeMemory[1];
    status->totalPhysical = (uint64_t)fakeMemory[2];
    status->availablePhysical = (uint64_t)fakeMemory[3];
    status->totalVirtual = (uint64_t)fakeMemory[4];
    status->availableVirtual = (uint64_t)fakeMemory[5];
    status->totalPageFile = (uint64_t)fakeMemory[6];
    status->availablePageFile = (uint64_t)fakeMemory[7];
    return 1;
}

int32_t qzGetSystemTimes(QzSystemTimes *times) {
    if (!times || times->size < sizeof *times) return 0;
    const uint32_t size = times->size;
    memset(times, 0, sizeof *times);
    times->size = size;
    if (failing()) return 0;
    times->idle = (uint64_t)fakeTimeUnits[0];
    times->kernel = (uint64_t)fakeTimeUnits[1];
    times->user = (uint64_t)fakeTimeUnits[2];
    return 1;
}

int32_t qzGetCounter(QzCounter *counter) {
    if (!counter || counter->size < sizeof *counter) return 0;
    const uint32_t size = counter->size;
    memset(counter, 0, sizeof *counter);
    counter->size = size;
    if (failing() || fakeFrequency <= 0) return 0;
    counter->ticks = (uint64_t)fakeTicks;
    counter->frequency = (uint64_t)fakeFrequency;
    return 1;
}
#endif
