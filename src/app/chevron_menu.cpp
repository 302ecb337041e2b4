/*
 * Lets the combo box paint itself first, then strokes a three-point line over it as the arrow.
 */
#include "app/chevron_menu.h"

#include <QPainter>

namespace mrv::app {

ChevronMenu::ChevronMenu(QWidget* parent, const QString& arrow_colour, double arrow_inset)
    : QComboBox(parent), arrow_colour_(arrow_colour), arrow_inset_(arrow_inset) {}

void ChevronMenu::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(arrow_colour_), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // In a box 30 high the tip is at y 17 and the arms end at y 13, which centres the mark on 15.
    const QPointF tip(width() - arrow_inset_, height() / 2.0 + 2);
    p.drawPolyline(QPolygonF{tip + QPointF(-4, -4), tip, tip + QPointF(4, -4)});
}

}  // namespace mrv::app
