#pragma once
// Buttons that stand for tabs (two or more, one of them chosen) read to a screen reader as page
// tabs, the chosen one selected, instead of as push buttons that look alike.

class QPushButton;

namespace mrv::ui {

// `button` is a page tab; `selected` tells whether its page is the one shown. Called again as the
// choice changes, it tells the screen reader.
void set_page_tab(QPushButton* button, bool selected);

}  // namespace mrv::ui
