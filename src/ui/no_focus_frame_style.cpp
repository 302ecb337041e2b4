/*
 * Drops the focus rectangle from what the style paints and hands the other primitives on to the
 * base proxy.
 */
#include "ui/no_focus_frame_style.h"

#include <QApplication>

namespace mrv::ui {

void NoFocusFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                      QPainter* painter, const QWidget* widget) const {
    if (element == PE_FrameFocusRect) return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void NoFocusFrameStyle::install() {
    // QApplication takes ownership of the style passed to it, so nothing here deletes it.
    if (!qobject_cast<NoFocusFrameStyle*>(QApplication::style()))
        QApplication::setStyle(new NoFocusFrameStyle);
}

}  // namespace mrv::ui
