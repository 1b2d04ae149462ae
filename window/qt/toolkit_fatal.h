// The toolkit's fatal errors (a display platform that loads and then finds
// no screen, say) as the program's own: one line on standard error and
// status 1, never an abort and a core dump.
#pragma once

#include <string>

namespace talvex {

// The line for a fatal message: its first line after "talvexview: ".
std::string toolkitFatalLine(const std::string &message);

// From here on, a fatal message of the toolkit prints its line and ends the
// program with status 1; every other message goes where it went before.
void endOnToolkitFatal();

}  // namespace talvex
