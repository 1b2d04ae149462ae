// A stand-in qztalvex.dll for the window's tests: fixed figures, and
// processor strings in bytes of code page 1251 ("Процессор", "Поставщик",
// "x86 Семейство 6"), which the window must read in the system's 8-bit code
// page. Built for the tests only, never packaged.
#define QZTALVEX_BUILDING
#include <qztalvex.h>

#include <cstring>

namespace {

constexpr unsigned char kName[] = {0xCF, 0xF0, 0xEE, 0xF6, 0xE5, 0xF1, 0xF1, 0xEE, 0xF0};
constexpr unsigned char kVendor[] = {0xCF, 0xEE, 0xF1, 0xF2, 0xE0, 0xE2, 0xF9, 0xE8, 0xEA};
constexpr unsigned char kIdentifier[] = {0x78, 0x38, 0x36, 0x20, 0xD1, 0xE5, 0xEC, 0xE5,
                                         0xE9, 0xF1, 0xF2, 0xE2, 0xEE, 0x20, 0x36};

// The bytes and their terminating zero; the count without it.
template <std::size_t N>
int32_t copyOut(const unsigned char (&bytes)[N], unsigned char *buffer) {
    if (!buffer) return 0;
    std::memcpy(buffer, bytes, N);
    buffer[N] = 0;
    return int32_t(N);
}

}  // namespace

extern "C" {

QZ_API int32_t QZ_CALL qzGetMemorySize(int32_t selector, int32_t) {
    return selector >= 1 && selector <= 7 ? 1000 * selector : 0;
}
QZ_API int32_t QZ_CALL qzGetIdleTime(int32_t) {
    return 1;
}
QZ_API int32_t QZ_CALL qzGetKernelTime(int32_t) {
    return 2;
}
QZ_API int32_t QZ_CALL qzGetUserTime(int32_t) {
    return 3;
}
QZ_API int32_t QZ_CALL qzHighCounterStart(void) {
    return 0;
}
QZ_API int32_t QZ_CALL qzHighCounterEnd(void) {
    return 1000;
}
QZ_API int32_t QZ_CALL qzFrequencyCounter(void) {
    return 10000000;
}
QZ_API int32_t QZ_CALL qzProcSpeed(void) {
    return 2600;
}
QZ_API int32_t QZ_CALL qzProcessorName(unsigned char *buffer) {
    return copyOut(kName, buffer);
}
QZ_API int32_t QZ_CALL qzProcessorIdentifier(unsigned char *buffer) {
    return copyOut(kIdentifier, buffer);
}
QZ_API int32_t QZ_CALL qzProcessorVendor(unsigned char *buffer) {
    return copyOut(kVendor, buffer);
}
QZ_API int32_t QZ_CALL qzSetPriorityReal(int32_t) {
    return 0;
}
QZ_API int32_t QZ_CALL qzSetPriorityHigh(int32_t) {
    return 0;
}
QZ_API int32_t QZ_CALL qzSetPriorityNormal(int32_t) {
    return 0;
}
QZ_API int32_t QZ_CALL qzSetPriorityIdle(int32_t) {
    return 0;
}
QZ_API int32_t QZ_CALL qzShowCursor(int32_t) {
    return 0;
}
QZ_API int32_t QZ_CALL qzGetMemoryStatus(QzMemoryStatus *) {
    return 0;
}
QZ_API int32_t QZ_CALL qzGetSystemTimes(QzSystemTimes *) {
    return 0;
}
QZ_API int32_t QZ_CALL qzGetCounter(QzCounter *) {
    return 0;
}

}  // extern "C"
