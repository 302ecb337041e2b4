#pragma once
// The keyboard focus made visible. The shell's styles draw no focus frame of their own, so a ring
// in the accent colour is drawn around the widget that has the focus — when the keyboard moved
// it there (Tab, Backtab, a shortcut). A click hides it: a ring around every button just pressed
// with the mouse is noise. Focus the program moves itself shows the ring only through
// hand_focus, after a key.

#include <QObject>
#include <QPointer>

class QWidget;

namespace mrv::ui {

class FocusRing : public QObject {
public:
    // Watches the whole application's input and focus for as long as `owner` lives.
    explicit FocusRing(QObject* owner);

    // Gives `target` the focus as the user's next step: ringed when the user's last input was a
    // key, as after Enter on a button that moves the work elsewhere, else quietly.
    static void hand_focus(QWidget* target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_around(QWidget* target);
    void hide();
    void place();

    // The last input anywhere in the program was a key, not the mouse; a new window starts
    // without.
    static inline bool keyboard_input = false;
    QPointer<QWidget> target_;
    QPointer<QWidget> ring_;
};

// The first widget under `root` that Tab reaches (shown, enabled, taking the focus by Tab);
// null when there is none.
QWidget* first_tab_stop(QWidget* root);

}  // namespace mrv::ui
