#pragma once
// The window's two colour tables and its font helper. Every widget of the window, its pages and
// its dialogs takes its colours by key from the active table and its fonts by pixel size.

#include <QColor>
#include <QFont>
#include <QString>

#include <string_view>

namespace mrv::app {

struct ShellColors {
    bool dark;
    QString bg, bg2, card, card2, border, text, muted, cyan, cyan2, green, purple, amber, red,
        track, on_accent, nav;

    // A colour by its key ("bg", "card2", "cyan", ...); `text` for an unknown key.
    const QString& operator[](std::string_view key) const;
    QColor qcolor(std::string_view key) const { return QColor((*this)[key]); }
};

const ShellColors& dark_shell();
const ShellColors& light_shell();

// The shell's font at `size` pixels: the design's family, bold or normal.
QFont font(int size, bool bold = false);

}  // namespace mrv::app
