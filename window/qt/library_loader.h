// The measurement library as the Qt window reaches it: loaded by the name
// "qztalvex" at the first function an action binds, each function looked up
// by name; the library is never unloaded.
//
// On Linux the name maps to the library's run-time file, libqztalvex.so.1
// (the name with its major version, the file its runtime package holds),
// searched for as the loader would for this program (library_location.h).
//
// A library or function that cannot be found is reported through the
// failure handler, which does not return (by default the message box and
// exit of fatal_report.h).
#pragma once

#include <QLibrary>
#include <QString>
#include <functional>
#include <string_view>

#include "actions.h"

namespace talvex {

class LibraryLoader {
  public:
    using FailureHandler = std::function<void(const QString &message)>;

    static constexpr const char *kLibraryName = "qztalvex";
    static constexpr int kLibraryMajorVersion = 1;

    explicit LibraryLoader(FailureHandler onFailure = {});
    LibraryLoader(const LibraryLoader &) = delete;
    LibraryLoader &operator=(const LibraryLoader &) = delete;

    // The function of that name; loads the library first if need be.
    FunctionAddress bind(std::string_view name);

    bool isLoaded() const { return library_.isLoaded(); }
    // The file the library was loaded from, once it is loaded.
    QString fileName() const { return library_.fileName(); }

  private:
    void load();
    [[noreturn]] void fail(const QString &message);

    FailureHandler onFailure_;
    QLibrary library_;
};

}  // namespace talvex
