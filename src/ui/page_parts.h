#pragma once
// Pieces the window's pages and dialogs are built from: labels that never read outside texts
// as markup, buttons, a scrolling column, and containers whose content is replaced as a whole.

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QFont;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mrv::ui {

struct ButtonLook;

inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A label shown as plain text in `colour` (a palette token such as "@muted") on a transparent
// background.
QLabel* plain_label(QWidget* parent, const QString& text, const QFont& face, const QString& colour);

// Word-wraps `label` at `width` pixels and makes it as wide as its longest line. Call it again
// after changing the text.
void wrap_label(QLabel* label, int width);

// The look of the accent buttons that carry a page's main action.
ButtonLook accent_look(int radius);

QPushButton* make_button(QWidget* parent, const QString& text, const ButtonLook& look, int height,
                         const QFont& face);
// The same look for a button made elsewhere (a button of a class of its own).
void dress_button(QPushButton* button, const ButtonLook& look, int height, const QFont& face);

// Adds `widget` to `column` with `padding` around it; with a horizontal alignment it keeps its
// natural width, without one it takes the column's width.
void add_padded(QVBoxLayout* column, QWidget* widget, const QMargins& padding,
                Qt::Alignment align = {});

// A vertically scrolling, transparent area filling `parent`; returns the column of its content.
QVBoxLayout* scroll_column(QWidget* parent);

// A number no earlier call returned (never 0). It marks one built view or one load, so that a
// reply can tell whether what it was meant for is still current, also across a rebuilt page.
int new_ticket();

// A container whose content is replaced as a whole.
class ViewSlot {
public:
    explicit ViewSlot(QWidget* area) : area_(area) {}

    // Disposes of the current content and puts in its place a transparent widget with a column
    // layout, filled by `build`. It shows whole, at once: nothing of it waits for the event loop.
    void replace(const std::function<void(QWidget* view)>& build);

private:
    QWidget* area_;
    QPointer<QWidget> view_;
};

}  // namespace mrv::ui
