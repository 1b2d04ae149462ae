#include "library_loader.h"

#include <string>

namespace talvex {

void LibraryLoader::fail(const std::wstring &message) {
    MessageBoxW(owner_, message.c_str(), L"talvexview", MB_OK | MB_ICONERROR);
    ExitProcess(1);
}

FunctionAddress LibraryLoader::bind(std::string_view name) {
    if (!library_) {
        library_ = LoadLibraryExW(
            kFileName, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!library_) {
            fail(std::wstring(L"The library ") + kFileName +
                 L" could not be loaded from the program's directory or the system directory "
                 L"(error " +
                 std::to_wstring(GetLastError()) + L").");
        }
    }
    const std::string symbol(name);
    const FARPROC address = GetProcAddress(library_, symbol.c_str());
    if (!address) {
        fail(L"The function " + std::wstring(name.begin(), name.end()) +
             L" was not found in the library " + kFileName + L".");
    }
    return reinterpret_cast<FunctionAddress>(reinterpret_cast<void *>(address));
}

}  // namespace talvex
