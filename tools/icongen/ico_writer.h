#pragma once
// The Windows icon container (.ico), written from square images.

#include <QByteArray>
#include <QImage>

#include <filesystem>
#include <vector>

namespace icongen {

// An ICO file holding `images` in their order, each square and 1 to 256 pixels wide. 256-pixel
// images are stored PNG-compressed, as Windows stores them; smaller ones as 32-bit bitmaps with
// alpha and the transparency mask older readers use. Throws std::invalid_argument for an image
// of another shape or size.
QByteArray ico_bytes(const std::vector<QImage>& images);

// Writes ico_bytes(images) to `file`. Throws std::runtime_error when the file cannot be written.
void write_ico(const std::filesystem::path& file, const std::vector<QImage>& images);

}  // namespace icongen
