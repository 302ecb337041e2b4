#pragma once
// The window's colours and fonts. Every widget of the window, its pages and its dialogs takes its
// colours from the current shell palette: style sheets name them as tokens (`@surface`, `@text`…)
// that are filled in when the sheet is applied and again after each theme switch, so a switch
// restyles the widgets that exist instead of building new ones.

#include <QFont>
#include <QObject>
#include <QString>

#include <functional>

#include "ui/palette.h"

class QWidget;

namespace mrv::app {

// The shell's font at `size` pixels: the design's family, bold or normal.
QFont font(int size, bool bold = false);

// The application's current shell palette. There is one window, and the look is the whole
// application's, like the toolkit palette it sets beside it.
class ShellTheme : public QObject {
    Q_OBJECT

public:
    static ShellTheme& instance();

    const ui::Palette& palette() const { return *palette_; }

    // Makes `palette` (one of the shell tables) current: every themed style sheet of the
    // application is applied again, then `changed` tells those who paint or draw icons.
    void use(const ui::Palette& palette);

    // `sheet` with each `@token` replaced by that colour of the current palette. An unknown token
    // stays as written, and the style sheet parser then ignores that declaration.
    QString resolve(const QString& sheet) const;

signals:
    void changed(const mrv::ui::Palette& palette);

private:
    ShellTheme();
    const ui::Palette* palette_;
};

// Gives `widget` the style sheet `sheet`, whose colours are palette tokens, in the current theme;
// the widget keeps following later switches. Replaces the widget's earlier themed sheet.
void set_themed_sheet(QWidget* widget, const QString& sheet);

// Calls `apply` with the current palette now and after every switch for as long as `owner` lives.
void follow_theme(QObject* owner, const std::function<void(const ui::Palette&)>& apply);

}  // namespace mrv::app
