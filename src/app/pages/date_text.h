#pragma once
// A moment as every page shows it: "18.12.2026 19:00", in the computer's time zone, whether it
// comes from this computer's results or from the site.

#include <QString>
#include <QTimeZone>

#include <chrono>

namespace mrv::app {

QString date_text(std::chrono::sys_seconds moment,
                  const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace mrv::app
