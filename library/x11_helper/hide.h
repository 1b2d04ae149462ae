// The helper's "hide" mode: the pointer hidden for as long as it runs.
#pragma once

#include <sys/types.h>

namespace qz::x11 {

int hidePointer(pid_t host);

}  // namespace qz::x11
