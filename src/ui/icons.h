#pragma once
// The program's line icons and its tray image, drawn at run time.

#include <QColor>
#include <QImage>

#include <filesystem>
#include <string>

namespace mrv::ui {

// `name` (gauge, settings, test, providers, history, profile; anything else a circle) drawn in
// `color` on a transparent `size` x `size` image. Shapes are drawn on a fourfold working image
// and reduced smoothly; the colour's alpha is ignored.
QImage draw_icon(const std::string& name, int size = 22,
                 const QColor& color = QColor(0x7D, 0xD3, 0xFC));

// The tray image: icon.ico beside the program scaled to `size`, or a drawn dial when the file is
// missing or unreadable.
QImage make_tray_image(int size = 64);

// The largest image in the icon file `file` scaled smoothly to `size` x `size`; a null image when
// the file is missing or cannot be read.
QImage load_icon_image(const std::filesystem::path& file, int size);

// The dial drawn straight at `size` pixels (the tray image without icon.ico).
QImage draw_tray_dial(int size);

// The application icon at `size` pixels, as written into icon.ico.
QImage draw_app_icon(int size);

}  // namespace mrv::ui
