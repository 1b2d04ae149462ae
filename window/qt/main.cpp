// talvexview: shows Form1 and runs until it is closed. The program reads no
// command line, settings or files of its own; closing the window ends it
// with status 0. The library is loaded by the first action that calls it;
// if it or one of its functions is missing, the program reports it and
// ends with status 1. Without a display it can use, it says why in one line
// on standard error and ends with status 1.
#include <QApplication>

#include "display_check.h"
#include "form.h"
#include "form_actions.h"
#include "library_loader.h"
#include "toolkit_fatal.h"
#include "version.h"

int main(int, char *argv[]) {
    // Only the program's own name goes to the toolkit: no option on the
    // command line changes what the program does.
    int argc = 1;
    if (!talvex::displayReachable()) return 1;
    talvex::endOnToolkitFatal();
    QApplication application(argc, argv);
    talvex::applyVersion(application);
    talvex::LibraryLoader library;
    talvex::Form form;
    talvex::FormActions actions(form, library);
    form.show();
    return application.exec();
}
