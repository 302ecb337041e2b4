#pragma once
// Enter presses the focused button, as Space does. Qt gives Enter to buttons only inside dialogs
// (the default button), so on the pages Enter on "Остановить" or a navigation button did nothing.

#include <QObject>

namespace mrv::ui {

class EnterClicks : public QObject {
public:
    // Watches the whole application's keys for as long as `owner` lives.
    explicit EnterClicks(QObject* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace mrv::ui
