#pragma once
// What a toast tells of: the colour of its border and strip. Apart from the toast itself so that
// the work behind the window can name a kind without the widgets.

namespace mrv::ui {

enum class ToastKind { Info, Success, Error };

}  // namespace mrv::ui
