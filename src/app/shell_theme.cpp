/*
 * Keeps the current palette and turns style sheet templates with @tokens into real ones.
 * set_themed_sheet stores the template on the widget as a property and applies the resolved text;
 * use() later walks all widgets, finds those templates and resolves them again. Code that needs
 * colours outside style sheets gets them through follow_theme, which listens to `changed`.
 */
#include "app/shell_theme.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <utility>

#include "ui/drawing.h"

namespace mrv::app {
namespace {

// Where a widget keeps the template its style sheet was resolved from.
constexpr char SHEET_PROPERTY[] = "mrvThemedSheet";

// A pointer to a member rather than a colour, so one table serves whichever palette is current.
struct Token {
    QStringView name;
    QColor ui::Palette::*colour;
};
constexpr Token TOKENS[] = {
    {u"bg_raised", &ui::Palette::bg_raised},
    {u"bg", &ui::Palette::bg},
    {u"surface3", &ui::Palette::surface3},
    {u"surface2", &ui::Palette::surface2},
    {u"surface", &ui::Palette::surface},
    {u"border_soft", &ui::Palette::border_soft},
    {u"border", &ui::Palette::border},
    {u"text_dim", &ui::Palette::text_dim},
    {u"text", &ui::Palette::text},
    {u"muted", &ui::Palette::muted},
    {u"accent_soft", &ui::Palette::accent_soft},
    {u"accent2", &ui::Palette::accent2},
    {u"accent", &ui::Palette::accent},
    {u"success", &ui::Palette::success},
    {u"warning", &ui::Palette::warning},
    {u"danger", &ui::Palette::danger},
    {u"purple", &ui::Palette::purple},
    {u"track", &ui::Palette::track},
    {u"on_accent", &ui::Palette::on_accent},
    {u"shadow", &ui::Palette::shadow},
    {u"nav", &ui::Palette::nav},
};

// Decides where a token ends: "@text;" ends before the semicolon, while "@text_dim" is read as one
// name and never as "@text" plus a rest.
bool is_name_char(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

}  // namespace

QFont font(int size, bool bold) {
    return ui::load_font(size, bold);
}

// A palette is current from the start, so resolve() and palette() work before the first use().
ShellTheme::ShellTheme() : palette_(&ui::Palette::shell(true)) {}

ShellTheme& ShellTheme::instance() {
    static ShellTheme theme;
    return theme;
}

void ShellTheme::use(const ui::Palette& palette) {
    // Palettes are compared by address, and only the address is kept, so `palette` must outlive
    // its use here.
    if (&palette == palette_) return;
    // Must come before the loop, since resolve() reads the current palette. `changed` goes out
    // last, when the sheets already have the new colours.
    palette_ = &palette;
    for (QWidget* widget : QApplication::allWidgets()) {
        const QVariant sheet = widget->property(SHEET_PROPERTY);
        if (sheet.isValid()) widget->setStyleSheet(resolve(sheet.toString()));
    }
    emit changed(*palette_);
}

// For "color: @text;" the @ is at 7 and the name ends at 12: the first 7 characters are copied,
// the colour is written as #rrggbb, and the final ";" is added after the loop. A lone "@" has an
// empty name and is copied as it is.
QString ShellTheme::resolve(const QString& sheet) const {
    QString out;
    out.reserve(sheet.size());
    qsizetype i = 0;
    while (i < sheet.size()) {
        const qsizetype at = sheet.indexOf(u'@', i);
        if (at < 0) break;
        out += QStringView(sheet).mid(i, at - i);
        qsizetype end = at + 1;
        while (end < sheet.size() && is_name_char(sheet[end])) ++end;
        const QStringView name = QStringView(sheet).mid(at + 1, end - at - 1);
        const auto token = std::find_if(std::begin(TOKENS), std::end(TOKENS),
                                        [&](const Token& t) { return t.name == name; });
        if (token != std::end(TOKENS))
            out += ((*palette_).*(token->colour)).name();
        else
            out += QStringView(sheet).mid(at, end - at);
        i = end;
    }
    out += QStringView(sheet).mid(i);
    return out;
}

void set_themed_sheet(QWidget* widget, const QString& sheet) {
    // Keeps the template, not the resolved sheet, which would have no tokens left to fill at the
    // next switch.
    widget->setProperty(SHEET_PROPERTY, sheet);
    widget->setStyleSheet(ShellTheme::instance().resolve(sheet));
}

// The first call is needed because `changed` comes only with a switch. Each call adds a
// connection, so following twice for one owner applies twice.
void follow_theme(QObject* owner, const std::function<void(const ui::Palette&)>& apply) {
    apply(ShellTheme::instance().palette());
    QObject::connect(&ShellTheme::instance(), &ShellTheme::changed, owner, apply);
}

}  // namespace mrv::app
