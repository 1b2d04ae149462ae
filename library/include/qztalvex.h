/* qztalvex: what the machine is, asked afresh on every call.
 *
 * Sixteen plain functions. Every scalar argument and every result is a
 * signed 32-bit integer; the three processor string functions also fill a
 * byte buffer that the caller lends for the length of the call. Beside them,
 * three functions (since 1.1) fill a caller's record with every figure of
 * one kind at once, from one reading, in 64 bits. No function allocates
 * anything the caller must free, raises or logs: failure shows only in the
 * result.
 */
#ifndef QZTALVEX_H
#define QZTALVEX_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define QZ_CALL __stdcall
#if defined(QZTALVEX_BUILDING)
#define QZ_API __declspec(dllexport)
#else
#define QZ_API __declspec(dllimport)
#endif
#else
#define QZ_CALL
#if defined(QZTALVEX_BUILDING)
#define QZ_API __attribute__((visibility("default")))
#else
#define QZ_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Memory. selector: 1 load in percent (never scaled), 2 total physical,
 * 3 available physical, 4 total virtual, 5 available virtual, 6 total page
 * file, 7 available page file; any other selector gives 0.
 * unit: 1 kilobytes, 2 megabytes, anything else bytes. Figures too large
 * for the result come back as 2147483647. */
QZ_API int32_t QZ_CALL qzGetMemorySize(int32_t selector, int32_t unit);

/* System-wide CPU time since boot. unit 1: whole minutes, anything else:
 * whole seconds. 0 when the system cannot say. Kernel time includes idle
 * time, as the platform counts it. */
QZ_API int32_t QZ_CALL qzGetIdleTime(int32_t unit);
QZ_API int32_t QZ_CALL qzGetKernelTime(int32_t unit);
QZ_API int32_t QZ_CALL qzGetUserTime(int32_t unit);

/* Interval counter. Start remembers the counter (non-zero on success); End
 * returns the ticks since the last Start, saturating at 2147483647;
 * Frequency gives ticks per second, 0 if unknown. */
QZ_API int32_t QZ_CALL qzHighCounterStart(void);
QZ_API int32_t QZ_CALL qzHighCounterEnd(void);
QZ_API int32_t QZ_CALL qzFrequencyCounter(void);

/* First processor as the hardware description records it. qzProcSpeed:
 * MHz; 0 if the description cannot be opened, 260 if it holds no speed.
 * The string functions copy the value into buffer, which must hold at least
 * 257 bytes, and return its byte count (terminating zero included) plus
 * one; on failure they return the registry status (2 missing, 234 too long,
 * 87 null buffer) and leave buffer untouched. */
QZ_API int32_t QZ_CALL qzProcSpeed(void);
QZ_API int32_t QZ_CALL qzProcessorName(unsigned char *buffer);
QZ_API int32_t QZ_CALL qzProcessorIdentifier(unsigned char *buffer);
QZ_API int32_t QZ_CALL qzProcessorVendor(unsigned char *buffer);

/* Scheduling priority class of the process that owns a window: non-zero on
 * success, 0 on any failure. */
QZ_API int32_t QZ_CALL qzSetPriorityReal(int32_t window);
QZ_API int32_t QZ_CALL qzSetPriorityHigh(int32_t window);
QZ_API int32_t QZ_CALL qzSetPriorityNormal(int32_t window);
QZ_API int32_t QZ_CALL qzSetPriorityIdle(int32_t window);

/* Cursor display count: show non-zero raises it, zero lowers it; the
 * pointer is visible while the count is 0 or more. Returns the new count. */
QZ_API int32_t QZ_CALL qzShowCursor(int32_t show);

/* ------------------------------------------------------------------------
 * Every figure at once, in 64 bits (since 1.1).
 *
 * Each function fills the whole record from one reading of the system, with
 * the same figures (and, inside a container, the same limits) as the
 * functions above, but nothing cut to 32 bits. The caller sets size to
 * sizeof the record before the call. Result: non-zero on success; 0 on
 * failure, with every field but size zeroed. A null pointer, or a size
 * smaller than the record, gives 0 and writes nothing; a larger size (a
 * caller built against a newer header) is filled as far as this version
 * knows and the rest, up to size, zeroed. None of the three changes what the
 * functions above remember: qzGetSystemTimes leaves their time records
 * alone, qzGetCounter leaves qzHighCounterStart's reading where it is.
 * ------------------------------------------------------------------------ */

/* Memory in bytes, and the load in percent (0..100) of total physical in
 * use, rounded to the nearest. */
typedef struct QzMemoryStatus {
    uint32_t size; /* set by the caller: sizeof(QzMemoryStatus) */
    uint32_t loadPercent;
    uint64_t totalPhysical, availablePhysical;
    uint64_t totalVirtual, availableVirtual; /* of the calling process */
    uint64_t totalPageFile, availablePageFile;
} QzMemoryStatus;
QZ_API int32_t QZ_CALL qzGetMemoryStatus(QzMemoryStatus *status);

/* System-wide CPU time since boot in 100-ns units; kernel includes idle,
 * as the platform counts it. */
typedef struct QzSystemTimes {
    uint32_t size, reserved; /* size set by the caller; reserved comes back 0 */
    uint64_t idle, kernel, user;
} QzSystemTimes;
QZ_API int32_t QZ_CALL qzGetSystemTimes(QzSystemTimes *times);

/* The interval counter now, and its ticks per second: the difference of two
 * readings divided by frequency is seconds, for as long as 64 bits last. */
typedef struct QzCounter {
    uint32_t size, reserved; /* size set by the caller; reserved comes back 0 */
    uint64_t ticks, frequency;
} QzCounter;
QZ_API int32_t QZ_CALL qzGetCounter(QzCounter *counter);

#ifdef __cplusplus
}
#endif

/* One layout on every ABI: 32- and 64-bit, Windows and elsewhere. Every
 * 64-bit field starts on a multiple of 8, whatever the ABI aligns it to. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define QZ_LAYOUT_CHECK(condition, what) static_assert(condition, what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QZ_LAYOUT_CHECK(condition, what) _Static_assert(condition, what)
#else /* C99: an array of negative size where a check fails */
#define QZ_LAYOUT_NAME2(line) qz_layout_check_##line
#define QZ_LAYOUT_NAME(line) QZ_LAYOUT_NAME2(line)
#define QZ_LAYOUT_CHECK(condition, what) typedef char QZ_LAYOUT_NAME(__LINE__)[(condition) ? 1 : -1]
#endif
QZ_LAYOUT_CHECK(sizeof(QzMemoryStatus) == 56, "QzMemoryStatus is 56 bytes");
QZ_LAYOUT_CHECK(offsetof(QzMemoryStatus, loadPercent) == 4, "QzMemoryStatus layout");
QZ_LAYOUT_CHECK(offsetof(QzMemoryStatus, totalPhysical) == 8, "QzMemoryStatus layout");
QZ_LAYOUT_CHECK(offsetof(QzMemoryStatus, availablePageFile) == 48, "QzMemoryStatus layout");
QZ_LAYOUT_CHECK(sizeof(QzSystemTimes) == 32, "QzSystemTimes is 32 bytes");
QZ_LAYOUT_CHECK(offsetof(QzSystemTimes, idle) == 8, "QzSystemTimes layout");
QZ_LAYOUT_CHECK(offsetof(QzSystemTimes, user) == 24, "QzSystemTimes layout");
QZ_LAYOUT_CHECK(sizeof(QzCounter) == 24, "QzCounter is 24 bytes");
QZ_LAYOUT_CHECK(offsetof(QzCounter, ticks) == 8, "QzCounter layout");
QZ_LAYOUT_CHECK(offsetof(QzCounter, frequency) == 16, "QzCounter layout");
#undef QZ_LAYOUT_CHECK
#undef QZ_LAYOUT_NAME
#undef QZ_LAYOUT_NAME2

#endif /* QZTALVEX_H */
