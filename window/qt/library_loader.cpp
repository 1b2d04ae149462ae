#include "library_loader.h"

#include <cstdlib>
#include <string>

#include "fatal_report.h"
#include "library_location.h"

namespace talvex {
namespace {

QString quoted(const QString &text) {
    return u'"' + text + u'"';
}

}  // namespace

LibraryLoader::LibraryLoader(FailureHandler onFailure)
    : onFailure_(onFailure ? std::move(onFailure) : FailureHandler(reportAndExit)) {}

void LibraryLoader::fail(const QString &message) {
    onFailure_(message);
    // A handler that comes back would leave the action calling nothing.
    std::abort();
}

void LibraryLoader::load() {
    const QString name = QString::fromLatin1(kLibraryName);
    // The file name the loader is asked for, as QLibrary maps the name.
    const QString file = QStringLiteral("lib%1.so.%2").arg(name).arg(kLibraryMajorVersion);
    const QStringList directories = loaderSearchDirectories();
    const QString directory = firstDirectoryHolding(file, directories);
    // Found in the program's search path: that very file is loaded (given
    // the bare name with a directory, QLibrary tries the name as it stands
    // first and gives up when something of that name exists there, such as
    // the library's private directory). Otherwise the bare name goes to the
    // loader, whose cache may still know it, and whose reason is reported if
    // it does not.
    if (directory.isEmpty())
        library_.setFileNameAndVersion(name, kLibraryMajorVersion);
    else
        library_.setFileName(directory + u'/' + file);
    if (!library_.load()) {
        fail(QStringLiteral("The library %1 (%2) could not be loaded.\n\n%3\n\nSearched: %4")
                 .arg(quoted(name), file, library_.errorString(),
                      directories.join(QStringLiteral(", "))));
    }
}

FunctionAddress LibraryLoader::bind(std::string_view name) {
    if (!library_.isLoaded()) load();
    const std::string symbol(name);
    const QFunctionPointer address = library_.resolve(symbol.c_str());
    if (!address) {
        fail(QStringLiteral("The function %1 was not found in the library %2 (%3).\n\n%4")
                 .arg(quoted(QString::fromStdString(symbol)),
                      quoted(QString::fromLatin1(kLibraryName)), library_.fileName(),
                      library_.errorString()));
    }
    return address;
}

}  // namespace talvex
