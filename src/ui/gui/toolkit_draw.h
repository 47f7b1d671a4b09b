#pragma once
// The toolkit's drawing functions and its X11 view. Xlib defines macros with everyday names
// (None, Bool, Status) that would rewrite the program's own enumerations; they are undone here,
// so every file reaches the toolkit's drawing through this header.
#include <FL/fl_draw.H>
#include <FL/x.H>

#undef None
#undef Bool
#undef Status
#undef Always
#undef Success
