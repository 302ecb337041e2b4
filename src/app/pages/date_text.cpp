/*
 * Formats a moment in the given zone, day first, to the minute, dropping seconds.
 */
#include "app/pages/date_text.h"

#include <QDateTime>

namespace mrv::app {

QString date_text(std::chrono::sys_seconds moment, const QTimeZone& zone) {
    return QDateTime::fromSecsSinceEpoch(moment.time_since_epoch().count(), zone)
        .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

}  // namespace mrv::app
