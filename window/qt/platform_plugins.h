// The display platforms the toolkit can load, found as it finds them: the
// plugins in "platforms" under its plugin directories, in
// QT_QPA_PLATFORM_PLUGIN_PATH, and those built in.
#pragma once

#include <string>
#include <vector>

namespace talvex {

// Every platform's name (the plugins' keys), in lower case, sorted, each
// once. Read from the plugins' metadata without loading them; usable before
// the application object exists.
std::vector<std::string> installedPlatforms();

}  // namespace talvex
