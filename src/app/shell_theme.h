#pragma once
// The window's colours and fonts: every widget of the window, its pages and its dialogs takes its
// colours from the theme's shell palette and its fonts by pixel size.

#include <QFont>

#include "ui/palette.h"

namespace mrv::app {

// The shell's font at `size` pixels: the design's family, bold or normal.
QFont font(int size, bool bold = false);

}  // namespace mrv::app
