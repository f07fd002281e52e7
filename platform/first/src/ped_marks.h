// The software PIN pad's marks on the screen: one '*' for each digit typed.
#pragma once
#include <cstddef>

#include "osal_ped.h"

namespace first::ped {
// Shows `count` marks at the layout the application set (x and y counted
// from the screen's top left, the colour in RGB565, left-aligned), in place
// of the marks shown before; 0 clears them.
void show_marks(size_t count, const simctl::ped::AsteriskLayout& at);
// A new entry: its page was drawn afresh, no marks of ours are on it.
void forget_marks();
}  // namespace first::ped
