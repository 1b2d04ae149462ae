// The measurement library as the Windows window reaches it: qztalvex.dll,
// loaded at the first function an action binds and kept; each function
// looked up by name. The loader looks in the program's own directory and
// the system directories only, never the current directory, so a
// qztalvex.dll planted there is not loaded.
//
// A missing library or name: a message box that names the library (and the
// name), then the program ends with exit status 1.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "actions.h"

namespace talvex {

class LibraryLoader {
  public:
    static constexpr const wchar_t *kFileName = L"qztalvex.dll";

    // owner: the window the message box belongs to.
    explicit LibraryLoader(HWND owner = nullptr) : owner_(owner) {}
    void setOwner(HWND owner) { owner_ = owner; }

    FunctionAddress bind(std::string_view name);

    // qztalvex.dll from the program's own directory, else the system
    // directory, never the current one; nullptr if neither has it.
    static HMODULE loadBesideProgram();

  private:
    [[noreturn]] void fail(const std::wstring &message);

    HWND owner_;
    HMODULE library_ = nullptr;
};

}  // namespace talvex
