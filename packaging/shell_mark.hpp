#pragma once

#include "png_file.hpp"

namespace velquor::packaging {

// The shell's mark at `size` pixels square: the green prompt ">_" (#00ff5a)
// on a navy (#0d1733) rounded square, with transparent corners. At 16 pixels
// it is the program's own default window icon, pixel for pixel; larger sizes
// are drawn from the same geometry with smooth edges.
Image shell_mark(int size);

}  // namespace velquor::packaging
