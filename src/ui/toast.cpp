#include "ui/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/page_parts.h"
#include "ui/shell_theme.h"
#include "ui/style.h"

namespace mrv::ui {
namespace {

// The palette token of the border and the strip.
QString kind_colour(ToastKind kind) {
    switch (kind) {
        case ToastKind::Success:
            return "@success";
        case ToastKind::Error:
            return "@danger";
        case ToastKind::Info:
            break;
    }
    return "@accent";
}

}  // namespace

Toast::Toast(QWidget* window, const QString& title, const QString& message, ToastKind kind)
    : QWidget(window, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      title_(title),
      message_(message) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    const QString accent = kind_colour(kind);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* frame = make_frame(this, "toastFrame", "@surface", 12, accent);
    outer->addWidget(frame);

    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    QWidget* strip = make_frame(frame, "toastStrip", accent, 2);
    strip->setFixedWidth(4);
    row->addWidget(strip);

    auto* box = new QVBoxLayout();
    box->setContentsMargins(12, 9, 12, 9);
    box->setSpacing(2);
    QLabel* title_label = plain_label(frame, title, ui::font(10, true), "@text");
    QLabel* message_label = plain_label(frame, message, ui::font(9), "@muted");
    message_label->setWordWrap(true);
    message_label->setFixedWidth(280);
    box->addWidget(title_label);
    box->addWidget(message_label);
    row->addLayout(box, 1);

    setFixedWidth(WIDTH);
    const int height = std::max(
        60, outer->heightForWidth(WIDTH) > 0 ? outer->heightForWidth(WIDTH) : sizeHint().height());
    setFixedHeight(height);
    const QRect w = window->geometry();
    move(w.x() + w.width() - WIDTH - 16, w.y() + w.height() - height - 16);
    QTimer::singleShot(LIFETIME_MS, this, &QWidget::close);
    show();
}

}  // namespace mrv::ui
