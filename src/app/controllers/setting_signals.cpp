#include "app/controllers/setting_signals.h"

#include <QMetaObject>

namespace mrv::app {

SettingSignals::SettingSignals(Config& config, QObject* parent) : QObject(parent) {
    // The subscription ends before the QObject does and waits for a call under way, so the call
    // never meets a destroyed object; a posted one that has not run yet goes with this object.
    subscription_ = config.subscribe([this](SettingKey key) {
        QMetaObject::invokeMethod(
            this, [this, key] { emit changed(key); }, Qt::AutoConnection);
    });
}

}  // namespace mrv::app
