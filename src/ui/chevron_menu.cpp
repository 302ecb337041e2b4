#include "ui/chevron_menu.h"

#include <QPainter>

#include "ui/shell_theme.h"

namespace mrv::ui {

ChevronMenu::ChevronMenu(QWidget* parent, QColor ui::Palette::*arrow_colour, double arrow_inset)
    : QComboBox(parent), arrow_colour_(arrow_colour), arrow_inset_(arrow_inset) {
    // The chevron takes its colour at paint time; a theme switch only needs a repaint.
    connect(&shell_theme(), &ui::Theme::changed, this, [this] { update(); });
}

void ChevronMenu::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    const QColor& colour = shell_theme().shell().*arrow_colour_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF tip(width() - arrow_inset_, height() / 2.0 + 2);
    p.drawPolyline(QPolygonF{tip + QPointF(-4, -4), tip, tip + QPointF(4, -4)});
}

}  // namespace mrv::ui
