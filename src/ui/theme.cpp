/*
 * Holds the dark or light choice and carries it to the application's palette, to style sheets and
 * to subscribers. set_sheet stores the unresolved template on the widget itself as a property, so
 * the theme keeps no list of widgets. On a switch, set_dark walks the application's widgets,
 * resolves the templates of those that belong to this theme, and emits `changed` last.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <utility>

namespace mrv::ui {
namespace {

// Where a widget keeps the template its style sheet was resolved from, and the theme it follows.
constexpr char SHEET_PROPERTY[] = "mrvThemedSheet";
constexpr char SHEET_THEME_PROPERTY[] = "mrvSheetTheme";

// Ties a token's name in a sheet to a Palette member. Names are compared whole, so the order of
// the table doesn't matter and `text_dim` is never taken for `text`.
struct Token {
    QStringView name;
    QColor Palette::*colour;
};
constexpr Token TOKENS[] = {
    {u"bg_raised", &Palette::bg_raised},
    {u"bg", &Palette::bg},
    {u"surface3", &Palette::surface3},
    {u"surface2", &Palette::surface2},
    {u"surface", &Palette::surface},
    {u"border_soft", &Palette::border_soft},
    {u"border", &Palette::border},
    {u"text_dim", &Palette::text_dim},
    {u"text", &Palette::text},
    {u"muted", &Palette::muted},
    {u"accent_soft", &Palette::accent_soft},
    {u"accent2", &Palette::accent2},
    {u"accent", &Palette::accent},
    {u"success_text", &Palette::success_text},
    {u"success", &Palette::success},
    {u"warning_text", &Palette::warning_text},
    {u"warning", &Palette::warning},
    {u"danger_text", &Palette::danger_text},
    {u"danger", &Palette::danger},
    {u"purple_text", &Palette::purple_text},
    {u"purple", &Palette::purple},
    {u"track", &Palette::track},
    {u"on_accent", &Palette::on_accent},
    {u"shadow", &Palette::shadow},
    {u"nav", &Palette::nav},
};

bool is_name_char(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// The address serves only as an identity to compare. A widget without the property yields 0, which
// matches no theme.
quintptr id_of(const Theme* theme) {
    return reinterpret_cast<quintptr>(theme);
}

}  // namespace

Theme::Theme(bool dark) : dark_(dark) {}

Theme& Theme::application() {
    static Theme theme;
    return theme;
}

void Theme::set_dark(bool dark) {
    const bool switched = dark != dark_;
    // Setting the current look again still goes on until the application's palette has been
    // applied once.
    if (!switched && applied_) return;
    // Must come before the steps below, since shell() and drawing() choose their table by this
    // flag.
    dark_ = dark;
    apply_to_application();
    if (!switched) return;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->property(SHEET_THEME_PROPERTY).value<quintptr>() != id_of(this)) continue;
        widget->setStyleSheet(resolve(widget->property(SHEET_PROPERTY).toString()));
    }
    emit changed();
}

void Theme::subscribe(QObject* owner, Callback callback) {
    // With `owner` as the context object, Qt drops the connection when it is destroyed. The
    // palette is fetched at the time of the signal, not at subscription.
    connect(this, &Theme::changed, owner, [this, callback = std::move(callback)] {
        try {
            callback(drawing());
        } catch (...) {
            // One broken widget must not keep the others in the old theme.
        }
    });
}

void Theme::set_sheet(QWidget* widget, const QString& sheet) const {
    // The template is kept rather than the resolved text, because the tokens are gone once they
    // are replaced.
    widget->setProperty(SHEET_PROPERTY, sheet);
    widget->setProperty(SHEET_THEME_PROPERTY, QVariant::fromValue(id_of(this)));
    widget->setStyleSheet(resolve(sheet));
}

// Copies the text between tokens and replaces each token on the way. With `color: @text; margin:
// 0`, it copies `color: `, reads the name `text` up to the semicolon, appends that colour as
// #rrggbb, and goes on from the semicolon. A lone `@` has an empty name, matches nothing and is
// copied as it is.
QString Theme::resolve(const QString& sheet) const {
    const Palette& palette = shell();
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
            out += (palette.*(token->colour)).name();
        else
            out += QStringView(sheet).mid(at, end - at);
        i = end;
    }
    // The tail after the last token, or the whole sheet when it has none.
    out += QStringView(sheet).mid(i);
    return out;
}

void Theme::apply_to_application() {
    // Without a QApplication there is no widget palette to set; `applied_` stays false, so a later
    // set_dark tries again.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    applied_ = true;
    const Palette& p = drawing();
    QPalette qp;
    qp.setColor(QPalette::Window, p.bg_raised);
    qp.setColor(QPalette::WindowText, p.text);
    qp.setColor(QPalette::Base, p.surface);
    qp.setColor(QPalette::AlternateBase, p.surface2);
    qp.setColor(QPalette::Text, p.text);
    qp.setColor(QPalette::Button, p.surface2);
    qp.setColor(QPalette::ButtonText, p.text);
    qp.setColor(QPalette::ToolTipBase, p.surface3);
    qp.setColor(QPalette::ToolTipText, p.text);
    qp.setColor(QPalette::PlaceholderText, p.muted);
    qp.setColor(QPalette::Highlight, p.accent);
    qp.setColor(QPalette::HighlightedText, p.on_accent);
    qp.setColor(QPalette::Link, p.accent);
    qp.setColor(QPalette::Mid, p.border);
    qp.setColor(QPalette::Disabled, QPalette::Text, p.muted);
    qp.setColor(QPalette::Disabled, QPalette::ButtonText, p.muted);
    qp.setColor(QPalette::Disabled, QPalette::WindowText, p.muted);
    QApplication::setPalette(qp);
}

}  // namespace mrv::ui
