#pragma once
// The application's look, dark or light, and the one place that switches it. A theme has two
// colour tables (palette.h): the shell's, which style sheets name as tokens (`@surface`, `@text`…)
// and the shell's painted widgets use, and the drawn widgets' (gauge, graph, icons). A switch sets
// the application's standard palette, resolves every style sheet given through the theme again and
// then says `changed`, so that it restyles the widgets that exist instead of building new ones.

#include <QObject>
#include <QString>

#include <functional>

#include "ui/palette.h"

class QWidget;

namespace mrv::ui {

class Theme : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<void(const Palette&)>;

    explicit Theme(bool dark = true);

    // The theme of the window, its pages and its dialogs. There is one window, and the look is the
    // whole application's, like the toolkit palette a switch sets.
    static Theme& application();

    bool is_dark() const { return dark_; }
    const Palette& shell() const { return Palette::shell(dark_); }
    const Palette& drawing() const { return Palette::drawing(dark_); }

    // Switches to dark or light: the application's standard palette (menus, message boxes, native
    // dialogs) is set once, the themed style sheets are resolved again, then `changed` is emitted.
    // The first call also sets the application's palette when it switches nothing, since until
    // then the toolkit shows its own.
    void set_dark(bool dark);

    // Calls `callback` with each new drawing palette for as long as `owner` lives, in
    // subscription order; a subscription made while notifying waits for the next switch. A
    // subscriber that throws stays subscribed and the others still run.
    void subscribe(QObject* owner, Callback callback);

    // Gives `widget` the style sheet `sheet`, whose colours are palette tokens, resolved in this
    // theme; the widget keeps following its switches. Replaces the widget's earlier themed sheet.
    void set_sheet(QWidget* widget, const QString& sheet) const;

    // `sheet` with each `@token` replaced by that colour of the shell palette. An unknown token
    // stays as written, and the style sheet parser then ignores that declaration.
    QString resolve(const QString& sheet) const;

signals:
    void changed();

private:
    void apply_to_application();

    bool dark_;
    bool applied_ = false;
};

}  // namespace mrv::ui
