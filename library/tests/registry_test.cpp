// The read-only registry: the value rules over a given record, and the
// handles and status codes of the real calls on this machine.
#include "registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform.h"

using qz::os::isProcessorKeyPath;
using qz::os::ProcessorValue;
using qz::os::processorValueNamed;
using qz::os::queryProcessorValue;

namespace {

// The only processor key the real calls open here. The sibling CentralProcessor\1 is expected to
// be missing.
constexpr const char *kKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

// Vendor is left unset, so queries for it give ERROR_FILE_NOT_FOUND.
qz::os::ProcessorValues sample() {
    qz::os::ProcessorValues values;
    values.name = "AMD EPYC";  // 8 characters, 9 bytes stored
    values.mhz = 2096;
    values.identifier = qz::os::ShortText{};  // an empty string, 1 byte stored
    return values;
}

TEST(RegistryValues, StatusSizeTypeAndBytes) {
    // The preset type, and also a sentinel that shows whether the call wrote type.
    constexpr DWORD kUnset = 0xEEEEEEEE;
    struct Case {
        ProcessorValue which;
        bool withData;
        DWORD capacity;
        LONG status;
        DWORD size, type;
        std::vector<BYTE> bytes;  // what data holds after, from the start
    };
    // 8 characters plus the terminating zero make the 9 bytes that the Name cases expect, both as
    // size and as data.
    const std::vector<BYTE> name = {'A', 'M', 'D', ' ', 'E', 'P', 'Y', 'C', 0};
    // 2096 is 0x0830, stored low byte first.
    const std::vector<BYTE> mhz = {0x30, 0x08, 0, 0};  // 2096
    // Nine bytes is the longest expected prefix, so every case compares at least as far as the
    // name runs.
    const std::vector<BYTE> untouched(9, 0xAA);
    // Each case's capacity is on one side of the stored size. An exact fit or more room copies the
    // value and reports its size. One byte short reports the size but copies nothing. A null data
    // pointer only reports the size.
    const Case cases[] = {
        {ProcessorValue::Name, true, 9, ERROR_SUCCESS, 9, REG_SZ, name},
        {ProcessorValue::Name, true, 255, ERROR_SUCCESS, 9, REG_SZ, name},
        // Too small by one byte: its size, nothing copied.
        {ProcessorValue::Name, true, 8, ERROR_MORE_DATA, 9, REG_SZ, untouched},
        {ProcessorValue::Name, false, 0, ERROR_SUCCESS, 9, REG_SZ, untouched},
        {ProcessorValue::Identifier, true, 1, ERROR_SUCCESS, 1, REG_SZ, {0, 0xAA}},
        {ProcessorValue::Identifier, true, 0, ERROR_MORE_DATA, 1, REG_SZ, untouched},
        {ProcessorValue::Mhz, true, 4, ERROR_SUCCESS, 4, REG_DWORD, mhz},
        {ProcessorValue::Mhz, true, 3, ERROR_MORE_DATA, 4, REG_DWORD, untouched},
        // Missing: size and type left as they were.
        {ProcessorValue::Vendor, true, 255, ERROR_FILE_NOT_FOUND, 255, kUnset, untouched},
    };
    const auto values = sample();
    for (const auto &c : cases) {
        // Labels every failure with the value and the capacity, since the loop gives no other sign
        // of which case failed.
        SCOPED_TRACE(static_cast<int>(c.which));
        SCOPED_TRACE(c.capacity);
        BYTE data[260];
        // The 0xAA fill makes any byte the call wrote stand out.
        std::memset(data, 0xAA, sizeof data);
        DWORD size = c.capacity, type = kUnset;
        EXPECT_EQ(queryProcessorValue(values, c.which, &type, c.withData ? data : nullptr, &size),
                  c.status);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::vector<BYTE>(data, data + c.bytes.size()), c.bytes);
        // The byte after the expected prefix stays 0xAA. For example, Identifier writes only its
        // 1-byte empty string, so data[2] must be untouched.
        EXPECT_EQ(data[c.bytes.size()], 0xAA);
    }
}

TEST(RegistryValues, NullArguments) {
    const auto values = sample();
    BYTE data[16];
    // Data without a size to say how much room it has.
    EXPECT_EQ(queryProcessorValue(values, ProcessorValue::Name, nullptr, data, nullptr),
              ERROR_INVALID_PARAMETER);
    // Asking only whether the value is there.
    EXPECT_EQ(queryProcessorValue(values, ProcessorValue::Mhz, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(queryProcessorValue(values, ProcessorValue::Vendor, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
}

TEST(RegistryNames, MatchWithoutRegardToCase) {
    // Matching ignores case but nothing else. The path must use backslashes and end at exactly
    // CentralProcessor\0, and null gives false.
    EXPECT_TRUE(isProcessorKeyPath(kKey));
    EXPECT_TRUE(isProcessorKeyPath("hardware\\description\\SYSTEM\\centralprocessor\\0"));
    for (const char *other : {"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\1",
                              "HARDWARE\\DESCRIPTION\\System\\CentralProcessor",
                              "HARDWARE/DESCRIPTION/System/CentralProcessor/0", "", "SOFTWARE"})
        EXPECT_FALSE(isProcessorKeyPath(other)) << other;
    EXPECT_FALSE(isProcessorKeyPath(nullptr));

    EXPECT_EQ(processorValueNamed("processornamestring"), ProcessorValue::Name);
    EXPECT_EQ(processorValueNamed("VENDORIDENTIFIER"), ProcessorValue::Vendor);
    EXPECT_EQ(processorValueNamed("Identifier"), ProcessorValue::Identifier);
    // The tilde is part of the name, so "MHz" without it does not match, and neither does "~MHz "
    // with a trailing space.
    EXPECT_EQ(processorValueNamed("~mhz"), ProcessorValue::Mhz);
    for (const char *other : {"MHz", "~MHz ", "", "Processor"})
        EXPECT_EQ(processorValueNamed(other), std::nullopt) << other;
    EXPECT_EQ(processorValueNamed(nullptr), std::nullopt);
}

// The real calls, reading this machine.
HKEY openProcessorKey() {
    // EXPECT rather than ASSERT, so a failed open is recorded and the caller goes on with a null
    // key.
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_NE(key, nullptr);
    return key;
}

LONG querySpeed(HKEY key, DWORD *speed) {
    // The size is set to exactly one DWORD of room. The type is not asked for.
    DWORD size = sizeof *speed;
    return RegQueryValueExA(key, "~MHz", nullptr, nullptr, reinterpret_cast<LPBYTE>(speed), &size);
}

TEST(RegistryKeys, OpenStatuses) {
    // Preset to a non-null value, so the test sees the open write the out parameter. On a failed
    // open it is set to null.
    HKEY key = reinterpret_cast<HKEY>(std::uintptr_t{1});
    EXPECT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "hardware\\description\\system\\centralprocessor\\0", 0,
                      KEY_READ, &key),
        ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    key = reinterpret_cast<HKEY>(std::uintptr_t{1});
    EXPECT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\1", 0,
                      KEY_READ, &key),
        ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // A null path is treated as a missing key. A null out parameter is refused as an invalid
    // parameter.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, nullptr),
              ERROR_INVALID_PARAMETER);

    // A root that is neither the machine's nor an open key, not even a
    // pointer to something: refused, never followed.
    int local = 0;
    // Null, the address of a local, a small integer and all ones are each refused with
    // ERROR_INVALID_HANDLE.
    for (HKEY bad :
         {HKEY{}, reinterpret_cast<HKEY>(&local), reinterpret_cast<HKEY>(std::uintptr_t{0x1234}),
          reinterpret_cast<HKEY>(~std::uintptr_t{0})})
        EXPECT_EQ(RegOpenKeyExA(bad, kKey, 0, KEY_READ, &key), ERROR_INVALID_HANDLE);

    // An open key opens again under an empty path; it has no subkeys.
    HKEY first = openProcessorKey();
    HKEY again = nullptr;
    // An empty path yields a new, distinct handle to the same key. It stays usable after first is
    // closed.
    EXPECT_EQ(RegOpenKeyExA(first, "", 0, KEY_READ, &again), ERROR_SUCCESS);
    EXPECT_NE(again, first);
    EXPECT_EQ(RegOpenKeyExA(first, "0", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(first), ERROR_SUCCESS);
    DWORD speed = 0;
    EXPECT_EQ(querySpeed(again, &speed), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
}

TEST(RegistryKeys, QueryStatuses) {
    HKEY key = openProcessorKey();
    DWORD size = 0, type = 0;
    // With no data buffer, the call still reports the value's size and type.
    EXPECT_EQ(RegQueryValueExA(key, "~MHz", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(RegQueryValueExA(key, "NoSuchValue", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    DWORD reserved = 0;
    // A non-null reserved pointer is refused even though the value exists.
    EXPECT_EQ(RegQueryValueExA(key, "~MHz", &reserved, nullptr, nullptr, &size),
              ERROR_INVALID_PARAMETER);
    // The root holds no values.
    EXPECT_EQ(RegQueryValueExA(HKEY_LOCAL_MACHINE, "~MHz", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST(RegistryKeys, ClosedAndForgedHandlesAreInvalid) {
    HKEY key = openProcessorKey();
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    DWORD speed = 0;
    // Once closed, a handle fails every use, including a second close.
    EXPECT_EQ(querySpeed(key, &speed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(querySpeed(nullptr, &speed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);

    // Every slot used again after it: the first handle stays stale.
    for (int i = 0; i < 600; ++i) EXPECT_EQ(RegCloseKey(openProcessorKey()), ERROR_SUCCESS);
    // 600 open and close cycles reuse slots, yet the old handle value must not come back to life.
    EXPECT_EQ(querySpeed(key, &speed), ERROR_INVALID_HANDLE);

    // A live handle with its bits nudged names no open key.
    HKEY live = openProcessorKey();
    const auto bits = reinterpret_cast<std::uintptr_t>(live);
    // Flipping a low, middle or top bit of a live handle, five variants in all, must each give
    // ERROR_INVALID_HANDLE. The unchanged handle still works afterwards.
    constexpr std::uintptr_t kTopBit = std::uintptr_t{1} << (sizeof(std::uintptr_t) * 8 - 1);
    for (std::uintptr_t change : {std::uintptr_t{1}, std::uintptr_t{4}, std::uintptr_t{1} << 10,
                                  std::uintptr_t{1} << 30, kTopBit})
        EXPECT_EQ(querySpeed(reinterpret_cast<HKEY>(bits ^ change), &speed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(querySpeed(live, &speed), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(live), ERROR_SUCCESS);
}

TEST(RegistryKeys, TableFullThenFreedAgain) {
    std::vector<HKEY> open;
    HKEY key = nullptr;
    LONG status;
    // Opens until the table is full, which must happen with ERROR_NOT_ENOUGH_MEMORY and only after
    // at least 64 keys are open.
    while ((status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key)) == ERROR_SUCCESS)
        open.push_back(key);
    EXPECT_EQ(status, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_GE(open.size(), 64u);
    for (HKEY k : open) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    // Once every key is closed, an open succeeds again, so the slots were freed.
    EXPECT_EQ(RegCloseKey(openProcessorKey()), ERROR_SUCCESS);
}

TEST(RegistryKeys, ThreadsOpenReadAndCloseTogether) {
    DWORD expected = 0;
    HKEY key = openProcessorKey();
    // The single-threaded status and speed become the reference that every thread's read must
    // match.
    const LONG expectedStatus = querySpeed(key, &expected);
    RegCloseKey(key);

    std::vector<std::thread> threads;
    // Atomic because all four threads increment it together.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                HKEY k = nullptr;
                DWORD speed = 0;
                if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &k) != ERROR_SUCCESS ||
                    querySpeed(k, &speed) != expectedStatus || speed != expected ||
                    RegCloseKey(k) != ERROR_SUCCESS || RegCloseKey(k) != ERROR_INVALID_HANDLE)
                    ++failures;
            }
        });
    for (auto &thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
}

}  // namespace
