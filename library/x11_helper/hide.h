// The helper's "hide" mode: the pointer hidden for as long as it runs.
#pragma once

namespace qz::x11 {

int hidePointer();

}  // namespace qz::x11
