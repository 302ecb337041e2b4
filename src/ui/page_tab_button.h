#pragma once
// A button that stands for a tab (two or more side by side, one of them chosen): a screen reader
// reads it as a page tab, the chosen one selected, instead of as one more push button.

#include <QPushButton>

namespace mrv::ui {

class PageTabButton : public QPushButton {
    Q_OBJECT

public:
    PageTabButton(const QString& text, QWidget* parent);

    bool selected() const { return selected_; }
    // Whether its page is the one shown; a change is told to the screen reader.
    void set_selected(bool selected);

private:
    bool selected_ = false;
};

}  // namespace mrv::ui
