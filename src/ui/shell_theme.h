#pragma once
// The shell's use of the application's theme (ui/theme.h): every widget of the window, its pages
// and its dialogs takes its colours from the theme's shell palette, its style sheets naming them as
// tokens (`@surface`, `@text`…) that are filled in again after each switch.

#include <QFont>
#include <QObject>
#include <QString>

#include <functional>

#include "ui/palette.h"
#include "ui/theme.h"

class QWidget;

namespace mrv::ui {

// The shell's font at `size` pixels: the design's family, bold or normal.
QFont font(int size, bool bold = false);

inline ui::Theme& shell_theme() {
    return ui::Theme::application();
}

// Gives `widget` the style sheet `sheet`, whose colours are palette tokens, in the current theme;
// the widget keeps following later switches. Replaces the widget's earlier themed sheet.
void set_themed_sheet(QWidget* widget, const QString& sheet);

// Calls `apply` with the current shell palette now and after every switch for as long as `owner`
// lives.
void follow_theme(QObject* owner, const std::function<void(const ui::Palette&)>& apply);

}  // namespace mrv::ui
