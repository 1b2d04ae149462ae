#include "toolkit_fatal.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace talvex {

namespace {

QtMessageHandler previousHandler = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type != QtFatalMsg) {
        previousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", toolkitFatalLine(message.toStdString()).c_str());
    // Nothing of the half-started toolkit is run on the way out.
    std::_Exit(1);
}

}  // namespace

std::string toolkitFatalLine(const std::string &message) {
    return "talvexview: " + message.substr(0, message.find('\n'));
}

void endOnToolkitFatal() {
    // The previous handler is never null: without one installed, the
    // toolkit hands back its default.
    previousHandler = qInstallMessageHandler(handleMessage);
}

}  // namespace talvex
