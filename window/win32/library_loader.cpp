/*
 * Loads the library on the first bind call through loadBesideProgram, keeps the handle for later
 * calls, and resolves each name with GetProcAddress. Any failure goes to fail, which shows a
 * message box owned by owner_ and ends the process, so bind returns only a found address.
 */
#include "library_loader.h"

#include <string>

namespace talvex {

void LibraryLoader::fail(const std::wstring &message) {
    MessageBoxW(owner_, message.c_str(), L"talvexview", MB_OK | MB_ICONERROR);
    ExitProcess(1);
}

HMODULE LibraryLoader::loadBesideProgram() {
    // Vista, and 7 without its loader update, refuse the search flags with
    // ERROR_INVALID_PARAMETER: the same two places then by full path.
    HMODULE library = LoadLibraryExW(
        kFileName, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Success, or any other error, is final; only refused flags lead on to the full-path attempts.
    if (library || GetLastError() != ERROR_INVALID_PARAMETER) return library;
    std::wstring program(MAX_PATH, L'\0');
    // A length equal to the buffer size means the path was cut off, so the buffer doubles (260,
    // then 520) until it fits.
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, program.data(), DWORD(program.size()));
        if (length == 0) return nullptr;
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    const std::size_t slash = program.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return nullptr;
    // The directory keeps its trailing slash, so the file name joins on directly.
    library = LoadLibraryExW((program.substr(0, slash + 1) + kFileName).c_str(), nullptr,
                             LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library) return library;
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    return LoadLibraryExW((std::wstring(system) + L"\\" + kFileName).c_str(), nullptr,
                          LOAD_WITH_ALTERED_SEARCH_PATH);
}

FunctionAddress LibraryLoader::bind(std::string_view name) {
    if (!library_) {
        library_ = loadBesideProgram();
        if (!library_) {
            fail(std::wstring(L"The library ") + kFileName +
                 L" could not be loaded from the program's directory or the system directory "
                 L"(error " +
                 std::to_wstring(GetLastError()) + L").");
        }
    }
    // GetProcAddress needs a null-terminated name, which a string_view does not promise.
    const std::string symbol(name);
    const FARPROC address = GetProcAddress(library_, symbol.c_str());
    if (!address) {
        // Each byte is widened on its own, so only ASCII names read correctly.
        fail(L"The function " + std::wstring(name.begin(), name.end()) +
             L" was not found in the library " + kFileName + L".");
    }
    return reinterpret_cast<FunctionAddress>(reinterpret_cast<void *>(address));
}

}  // namespace talvex
