#include "ui/page_parts.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/focus_ring.h"
#include "ui/shell_theme.h"
#include "ui/style.h"

#include <algorithm>

namespace mrv::ui {
namespace {

// Scrolls up and down only, so it is never narrower than what it holds beside its scroll bar:
// the window that holds it cannot be made so narrow that the rows are cut on the right.
class ColumnScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize minimumSizeHint() const override {
        const QSize base = QScrollArea::minimumSizeHint();
        if (widget() == nullptr) return base;
        const int needed =
            widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width();
        return {std::max(base.width(), needed), base.height()};
    }

protected:
    // Rows that grow (a result's figures) make the column ask its parent for more room again.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool handled = QScrollArea::eventFilter(watched, event);
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return handled;
    }
};

}  // namespace

QLabel* plain_label(QWidget* parent, const QString& text, const QFont& face,
                    const QString& colour) {
    auto* label = new QLabel(parent);
    // Names and messages come from the site; a "<b>" in them is text, not markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(face);
    set_label_colour(label, colour);
    return label;
}

void wrap_label(QLabel* label, int width) {
    label->setWordWrap(true);
    // A fixed width: a wrapping label that the layout places narrower than it measured its
    // height for loses its last lines.
    const QRect box = QFontMetrics(label->font())
                          .boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap, label->text());
    const QMargins m = label->contentsMargins();
    label->setFixedWidth(std::min(width, box.width() + 2) + m.left() + m.right());
}

ButtonLook accent_look(int radius) {
    return {.bg = "@accent", .hover = "@accent2", .fg = "@on_accent", .radius = radius};
}

QPushButton* make_button(QWidget* parent, const QString& text, const ButtonLook& look, int height,
                         const QFont& face) {
    auto* button = new QPushButton(text, parent);
    dress_button(button, look, height, face);
    return button;
}

void dress_button(QPushButton* button, const ButtonLook& look, int height, const QFont& face) {
    set_themed_sheet(button, button_qss(look));
    button->setFont(face);
    button->setFixedHeight(height);
    button->setCursor(Qt::PointingHandCursor);
}

void add_padded(QVBoxLayout* column, QWidget* widget, const QMargins& padding,
                Qt::Alignment align) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(padding);
    row->setSpacing(0);
    // Free space goes to stretches rather than to an alignment: a layout measures the height of an
    // aligned widget at the whole row's width, which leaves a narrower wrapped label short.
    if (align & (Qt::AlignHCenter | Qt::AlignRight)) row->addStretch(1);
    row->addWidget(widget);
    if (align & (Qt::AlignHCenter | Qt::AlignLeft)) row->addStretch(1);
    column->addLayout(row);
}

QVBoxLayout* scroll_column(QWidget* parent) {
    auto* scroll = new ColumnScrollArea(parent);
    // The rows inside take the focus, and the area scrolls to the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setObjectName("scrollViewport");
    set_themed_sheet(
        scroll,
        QString("QScrollArea { background: transparent; border: none; }"
                " #scrollViewport, #scrollBody { background: transparent; }"
                " QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                " QScrollBar::handle:vertical { background: @border; border-radius: 3px;"
                " min-height: 32px; }"
                " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                " { background: none; }"));
    parent->layout()->addWidget(scroll);

    auto* body = new QWidget();
    body->setObjectName("scrollBody");
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

int new_ticket() {
    static int last = 0;
    return ++last;
}

void ViewSlot::replace(const std::function<void(QWidget* view)>& build) {
    // The focus inside the old content passes to the new one: else Qt hands it to whatever
    // follows in the window, far from where the user was.
    const bool had_focus = view_ && view_->isAncestorOf(area_->window()->focusWidget());
    if (view_) {
        // Hidden and detached at once, deleted later: the button that asked for this may still
        // be inside its click handler.
        view_->hide();
        view_->setParent(nullptr);
        view_->deleteLater();
    }
    if (!area_->layout()) {
        auto* layout = new QVBoxLayout(area_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // Filled while it is not yet in the layout, so that it appears with all its content.
    view_ = new QWidget(area_);
    view_->hide();
    auto* column = new QVBoxLayout(view_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    build(view_);
    area_->layout()->addWidget(view_);
    view_->show();
    if (QWidget* first = had_focus ? first_tab_stop(view_) : nullptr) FocusRing::hand_focus(first);
}

}  // namespace mrv::ui
