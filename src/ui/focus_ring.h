#pragma once
// The keyboard focus made visible. The shell's styles draw no focus frame of their own, so a ring
// in the accent colour is drawn around the widget that has the focus — while the user moves with
// the keyboard. A click hides it: a ring around every button just pressed with the mouse is noise.

#include <QObject>
#include <QPointer>

class QWidget;

namespace mrv::ui {

class FocusRing : public QObject {
public:
    // Watches the whole application's input and focus for as long as `owner` lives.
    explicit FocusRing(QObject* owner);

    // `widget` takes the focus as a whole area (a page that starts a test on Enter): no ring.
    static void exempt(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_around(QWidget* target);
    void hide();
    void place();

    bool keyboard_ = false;
    QPointer<QWidget> target_;
    QPointer<QWidget> ring_;
};

}  // namespace mrv::ui
