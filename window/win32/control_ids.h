// The child-window identifier of each control: 100 plus its row in the
// layout table. The window's commands and its tests find controls by it.
#pragma once

#include "layout.h"

namespace talvex {

inline constexpr int kFirstControlId = 100;

inline int controlId(const Control &control) {
    return kFirstControlId + int(&control - controls().data());
}

}  // namespace talvex
