#pragma once
// Placement of the main window and dialogs, native window chrome, and the system sound.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <string>

class QWidget;

namespace mrv::ui {

// Top-left corner of a width x height window centred on `screen` (a little above the middle).
QPoint center_window_position(const QRect& screen, int width, int height);
// Top-left corner of a dialog over `parent`'s client area (upper third), kept on `screen` with
// margins.
QPoint center_on_parent_position(const QRect& parent, const QRect& screen, int width, int height);

// The client area of a window that wants `wanted` and whose frame adds `frame` around it, on a
// screen whose free area is `available`: its wanted size where that fits, smaller where not, and
// placed as center_window_position says but with the whole frame on the free area.
QRect fit_window_geometry(const QRect& available, QSize wanted, const QMargins& frame);

void center_window(QWidget* window, int width, int height);
// Sizes and places `window` by fit_window_geometry on the free area of its screen, lowering its
// minimum size where the screen is smaller than that (and leaving it alone elsewhere).
void fit_window(QWidget* window, QSize wanted);
void center_on_parent(QWidget* window, QWidget* parent, int width, int height);

// Before any window exists: system DPI awareness where the system needs asking.
void enable_dpi_awareness();
// A dark (or light) native title bar where the system draws it; nothing elsewhere.
void enable_dark_titlebar(QWidget* window, bool dark = true);
// The system's short notification sound for `kind` ("done").
void play_sound(const std::string& kind = "done");

}  // namespace mrv::ui
