/*
 * Answers the memory, system-time and counter queries from the fake:: state the tests set,
 * counting memory and time calls and failing each one whose flag says so.
 */
#include "fake_platform.h"
#include "filetime.h"

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX *status) {
    ++fake::memory.calls;
    if (!fake::memory.ok) return FALSE;
    // The struct copy overwrites every field, so the caller's dwLength is saved and put back.
    const DWORD length = status->dwLength;
    *status = fake::memory.status;
    status->dwLength = length;
    return TRUE;
}

BOOL GetSystemTimes(FILETIME *idle, FILETIME *kernel, FILETIME *user) {
    ++fake::times.calls;
    if (!fake::times.ok) return FALSE;
    *idle = qz::toFiletime(fake::times.idle);
    *kernel = qz::toFiletime(fake::times.kernel);
    *user = qz::toFiletime(fake::times.user);
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER *count) {
    // The count is written even when failure is returned; the frequency query writes nothing on
    // failure.
    count->QuadPart = fake::counter.counter;
    return fake::counter.counterOk;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency) {
    if (!fake::counter.frequencyOk) return FALSE;
    frequency->QuadPart = fake::counter.frequency;
    return TRUE;
}
