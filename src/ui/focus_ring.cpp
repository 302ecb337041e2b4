#include "ui/focus_ring.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

#include "ui/no_focus_frame_style.h"
#include "ui/shell_theme.h"

namespace mrv::ui {
namespace {

constexpr int GAP = 3;      // between the widget's edge and the ring's middle
constexpr int WIDTH = 2;    // of the ring's stroke
constexpr int RADIUS = 12;  // the buttons' corner radius plus the gap

class RingWidget : public QWidget {
public:
    explicit RingWidget(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName("focus_ring");
        follow_theme(this, [this](const ui::Palette&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(shell_theme().shell().accent, WIDTH));
        const QRectF box =
            QRectF(rect()).adjusted(WIDTH / 2.0, WIDTH / 2.0, -WIDTH / 2.0, -WIDTH / 2.0);
        const double radius = std::min<double>(RADIUS, box.height() / 2);
        painter.drawRoundedRect(box, radius, radius);
    }
};

// Where the ring lives: the nearest scroll area's viewport above `target`, so that the ring scrolls
// with it and stops at its edges, else the window. A closer parent would clip the ring of a
// widget that sits at its edge.
QWidget* ring_host(QWidget* target) {
    QWidget* host = target->parentWidget();
    while (!host->isWindow() && !qobject_cast<QAbstractScrollArea*>(host->parentWidget()))
        host = host->parentWidget();
    return host;
}

bool from_keyboard(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

}  // namespace

FocusRing::FocusRing(QObject* owner) : QObject(owner) {
    NoFocusFrameStyle::install();
    keyboard_input = false;
    qApp->installEventFilter(this);
}

void FocusRing::hand_focus(QWidget* target) {
    target->setFocus(keyboard_input ? Qt::ShortcutFocusReason : Qt::OtherFocusReason);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            keyboard_input = true;
            // Tab where it has nowhere else to go (a dialog of one button) keeps the focus
            // without a FocusIn; the ring shows all the same.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
                watched == QApplication::focusWidget())
                show_around(static_cast<QWidget*>(watched));
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            keyboard_input = false;
            hide();
            break;
        case QEvent::FocusIn:
            if (watched->isWidgetType()) {
                auto* widget = static_cast<QWidget*>(watched);
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                // A window coming back to the front, or a popup closing, leaves the ring as the
                // focus had it.
                if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
                if (from_keyboard(reason))
                    show_around(widget);
                else
                    hide();
            }
            break;
        case QEvent::FocusOut:
        case QEvent::Hide:
            if (watched == target_) hide();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // The widget itself or anything between it and the ring's host, a scrolled list
            // among them.
            if (target_ && watched->isWidgetType() &&
                (watched == target_ || static_cast<QWidget*>(watched)->isAncestorOf(target_)))
                place();
            break;
        default:
            break;
    }
    return false;
}

void FocusRing::show_around(QWidget* target) {
    if (target->isWindow()) {
        hide();
        return;
    }
    QWidget* host = ring_host(target);
    if (!ring_)
        ring_ = new RingWidget(host);
    else if (ring_->parentWidget() != host)
        ring_->setParent(host);
    target_ = target;
    place();
    ring_->show();
    ring_->raise();
}

void FocusRing::hide() {
    target_ = nullptr;
    if (ring_) ring_->hide();
}

void FocusRing::place() {
    if (!ring_ || !target_) return;
    const int out = GAP + WIDTH / 2;
    const QRect box(target_->mapTo(ring_->parentWidget(), QPoint(0, 0)), target_->size());
    ring_->setGeometry(box.adjusted(-out, -out, out, out));
    ring_->update();
}

QWidget* first_tab_stop(QWidget* root) {
    for (QWidget* widget = root->nextInFocusChain(); widget != root;
         widget = widget->nextInFocusChain())
        if (root->isAncestorOf(widget) && widget->isVisibleTo(root) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus))
            return widget;
    return nullptr;
}

}  // namespace mrv::ui
