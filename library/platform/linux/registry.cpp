// RegOpenKeyExA, RegQueryValueExA and RegCloseKey over the processor key.
//
// Open keys are entries of the layer's handle table (handle_table.h): a
// closed, stale, forged or foreign handle gives ERROR_INVALID_HANDLE, never
// a crash.

#include "registry.h"

#include <strings.h>

#include <cstdint>
#include <cstring>

#include "handle_table.h"
#include "processor_key.h"

namespace qz::os {

bool isProcessorKeyPath(LPCSTR path) {
    return path != nullptr && strcasecmp(path, kProcessorKeyPath) == 0;
}

std::optional<ProcessorValue> processorValueNamed(LPCSTR name) {
    if (name == nullptr) return std::nullopt;
    static constexpr struct {
        const char *name;
        ProcessorValue value;
    } kValues[] = {
        {"ProcessorNameString", ProcessorValue::Name},
        {"VendorIdentifier", ProcessorValue::Vendor},
        {"Identifier", ProcessorValue::Identifier},
        {"~MHz", ProcessorValue::Mhz},
    };
    for (const auto &value : kValues)
        if (strcasecmp(name, value.name) == 0) return value.value;
    return std::nullopt;
}

LONG queryProcessorValue(const ProcessorValues &values, ProcessorValue which, LPDWORD type,
                         LPBYTE data, LPDWORD size) {
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;

    std::optional<std::string_view> text;
    std::uint32_t number = 0;
    switch (which) {
        case ProcessorValue::Name:
            text = values.name;
            break;
        case ProcessorValue::Vendor:
            text = values.vendor;
            break;
        case ProcessorValue::Identifier:
            if (values.identifier) text = values.identifier->view();
            break;
        case ProcessorValue::Mhz:
            if (!values.mhz) return ERROR_FILE_NOT_FOUND;
            number = *values.mhz;
            break;
    }
    const bool isNumber = which == ProcessorValue::Mhz;
    if (!isNumber && !text) return ERROR_FILE_NOT_FOUND;
    // A string longer than any DWORD count cannot come from a /proc block.
    const auto needed = static_cast<DWORD>(isNumber ? sizeof number : text->size() + 1);

    if (type != nullptr) *type = isNumber ? REG_DWORD : REG_SZ;
    if (data == nullptr) {
        if (size != nullptr) *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (isNumber) {
        std::memcpy(data, &number, sizeof number);
    } else {
        std::memcpy(data, text->data(), text->size());
        data[text->size()] = 0;
    }
    *size = needed;
    return ERROR_SUCCESS;
}

namespace {

// An open key holds nothing: there is one key, read afresh on every query.
struct OpenKey {
    void release() const {}
};

HandleTable<OpenKey> keys;

std::uintptr_t handleValue(HKEY key) {
    return reinterpret_cast<std::uintptr_t>(key);
}

bool isOpen(HKEY key) {
    return keys.isOpen(handleValue(key));
}

}  // namespace
}  // namespace qz::os

LONG RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD /*options*/, REGSAM /*access*/, PHKEY result) {
    using namespace qz::os;
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const bool sameKey = subKey == nullptr || *subKey == '\0';
    if (root == HKEY_LOCAL_MACHINE) {
        if (!isProcessorKeyPath(subKey)) return ERROR_FILE_NOT_FOUND;
    } else if (isOpen(root)) {
        // The processor key has no subkeys; an empty path opens it again.
        if (!sameKey) return ERROR_FILE_NOT_FOUND;
    } else {
        return ERROR_INVALID_HANDLE;
    }
    // The key describes what /proc/cpuinfo says: without it there is no key.
    if (!processorKeyExists()) return ERROR_FILE_NOT_FOUND;
    const std::uintptr_t key = keys.open(OpenKey{});
    if (key == 0) return ERROR_NOT_ENOUGH_MEMORY;
    *result = reinterpret_cast<HKEY>(key);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
    using namespace qz::os;
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr))
        return ERROR_INVALID_PARAMETER;
    // The root itself holds no values.
    if (key == HKEY_LOCAL_MACHINE) return ERROR_FILE_NOT_FOUND;
    if (!isOpen(key)) return ERROR_INVALID_HANDLE;
    const auto which = processorValueNamed(valueName);
    if (!which) return ERROR_FILE_NOT_FOUND;
    char block[kCpuinfoBlockCapacity];
    const auto values = currentProcessorValues(block, *which == ProcessorValue::Mhz);
    return queryProcessorValue(values, *which, type, data, dataSize);
}

LONG RegCloseKey(HKEY key) {
    using namespace qz::os;
    if (key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    // Closing leaves the generation behind, so the handle is stale from now.
    return keys.close(handleValue(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
