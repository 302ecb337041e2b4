#pragma once
// The settings store's announcements (settings/setting_changes.h) as a signal of the UI thread.
// Settings are written from workers too; their announcements reach the window queued, and those of
// the UI thread at once, so that a control the user moved shows its consequences before the next
// event.

#include <QObject>

#include "settings/config.h"
#include "settings/setting_changes.h"
#include "settings/setting_keys.h"

namespace mrv::app {

class SettingSignals : public QObject {
    Q_OBJECT

public:
    // Hears `config`'s announcements for as long as this object lives, on its thread.
    SettingSignals(Config& config, QObject* parent);

signals:
    void changed(mrv::SettingKey key);

private:
    SettingChanges::Subscription subscription_;
};

}  // namespace mrv::app
