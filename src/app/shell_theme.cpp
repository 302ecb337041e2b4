#include "app/shell_theme.h"

#include "ui/drawing.h"

namespace mrv::app {

QFont font(int size, bool bold) {
    return ui::load_font(size, bold);
}

}  // namespace mrv::app
