/*
 * Encodes square images into one icon container and writes it to disk. Each image is first checked
 * and turned into its own byte block, a PNG at 256 pixels and a bitmap with a mask below that.
 * Only then is the directory written, because its entries state the size and offset of each block.
 * The blocks follow in the same order, which is what keeps those offsets true.
 */
#include "ico_writer.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QString>

#include <stdexcept>
#include <string>

namespace icongen {
namespace {

constexpr int MAX_SIDE = 256;
// These sizes must equal the bytes streamed in ico_bytes(), since the offsets are computed from
// them.
constexpr quint32 ICONDIR_SIZE = 6;
constexpr quint32 ENTRY_SIZE = 16;
constexpr quint32 BITMAPINFOHEADER_SIZE = 40;

// Rows of the 1-bit mask are padded to whole 32-bit words.
int mask_stride(int width) {
    // 16 pixels give 47 / 32 = 1 word, 4 bytes; 48 give 2 words, 8 bytes.
    return (width + 31) / 32 * 4;
}

// Every number in the container is little-endian, whatever the machine writing it.
class LittleEndianStream : public QDataStream {
public:
    explicit LittleEndianStream(QByteArray* bytes) : QDataStream(bytes, QIODevice::WriteOnly) {
        setByteOrder(QDataStream::LittleEndian);
    }
};

QByteArray png_entry(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw std::runtime_error("cannot compress the icon as PNG");
    return bytes;
}

// BITMAPINFOHEADER, BGRA rows bottom-up, then the AND mask (set where fully transparent). The
// header's height counts both the colour rows and the mask rows.
QByteArray dib_entry(const QImage& image) {
    // The rows are read as QRgb below, which needs this 32-bit format with colours not
    // premultiplied by alpha.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int side = argb.width();
    const quint32 colour_size = static_cast<quint32>(side * side * 4);
    const quint32 mask_size = static_cast<quint32>(mask_stride(side) * side);

    QByteArray bytes;
    LittleEndianStream out(&bytes);
    // The integer types set the field widths, adding up to 40 bytes. A 16-pixel image states
    // height 32 and data size 1024 + 64 = 1088.
    out << BITMAPINFOHEADER_SIZE << qint32(side) << qint32(side * 2) << quint16(1) << quint16(32)
        << quint32(0) << (colour_size + mask_size) << qint32(0) << qint32(0) << quint32(0)
        << quint32(0);
    for (int y = side - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        // QRgb is 0xAARRGGBB, so little-endian order puts blue first and alpha last.
        for (int x = 0; x < side; ++x) out << quint32(row[x]);
    }
    for (int y = side - 1; y >= 0; --y) {
        QByteArray mask_row(mask_stride(side), '\0');
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
            if (qAlpha(row[x]) == 0) mask_row[x / 8] = char(mask_row[x / 8] | (0x80 >> (x % 8)));
        }
        // Raw, because << on a QByteArray would put a length before the data.
        out.writeRawData(mask_row.constData(), mask_row.size());
    }
    return bytes;
}

QByteArray entry_data(const QImage& image) {
    // A null image is 0x0 and is refused here too.
    if (image.width() != image.height() || image.width() < 1 || image.width() > MAX_SIDE) {
        throw std::invalid_argument(
            "an icon image must be square, 1 to 256 pixels: " + std::to_string(image.width()) +
            "x" + std::to_string(image.height()));
    }
    return image.width() == MAX_SIDE ? png_entry(image) : dib_entry(image);
}

}  // namespace

QByteArray ico_bytes(const std::vector<QImage>& images) {
    std::vector<QByteArray> entries;
    for (const QImage& image : images) entries.push_back(entry_data(image));

    QByteArray bytes;
    LittleEndianStream out(&bytes);
    out << quint16(0) << quint16(1) << quint16(entries.size());
    // The first block starts right after the directory: with four images, at 6 + 4 * 16 = 70.
    quint32 offset = ICONDIR_SIZE + ENTRY_SIZE * static_cast<quint32>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A side of 256 does not fit the byte and is written as 0.
        const quint8 side = static_cast<quint8>(images[i].width() % MAX_SIDE);
        const auto size = static_cast<quint32>(entries[i].size());
        out << side << side << quint8(0) << quint8(0) << quint16(1) << quint16(32) << size
            << offset;
        offset += size;
    }
    for (const QByteArray& entry : entries) out.writeRawData(entry.constData(), entry.size());
    return bytes;
}

void write_ico(const std::filesystem::path& file, const std::vector<QImage>& images) {
    // Encoding comes before opening, so a refused image leaves an existing file untouched.
    const QByteArray bytes = ico_bytes(images);
    QFile out(QString::fromStdU16String(file.u16string()));
    // Flushing here makes an error in writing buffered data show up as a failure, rather than pass
    // unnoticed when the file closes.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
        !out.flush()) {
        throw std::runtime_error("cannot write " + out.fileName().toStdString() + ": " +
                                 out.errorString().toStdString());
    }
}

}  // namespace icongen
