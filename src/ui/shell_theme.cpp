/*
 * Passes the shell's font, style sheet and palette requests on to the drawing helpers and the
 * application's theme.
 */
#include "ui/shell_theme.h"

#include "ui/drawing.h"

namespace mrv::ui {

QFont font(int size, bool bold) {
    return ui::load_font(size, bold);
}

void set_themed_sheet(QWidget* widget, const QString& sheet) {
    shell_theme().set_sheet(widget, sheet);
}

void follow_theme(QObject* owner, const std::function<void(const ui::Palette&)>& apply) {
    apply(shell_theme().shell());
    // With `owner` as context, Qt drops the connection when it is destroyed; the lambda keeps its
    // own copy of `apply`.
    QObject::connect(&shell_theme(), &ui::Theme::changed, owner,
                     [apply] { apply(shell_theme().shell()); });
}

}  // namespace mrv::ui
