// Drawn icons, the tray image and the icon file, checked pixel by pixel on real images.
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ico_writer.h"
#include "ui/icons.h"

namespace {

namespace fs = std::filesystem;
using mrv::ui::draw_icon;

struct UnitPoint {
    double x, y;
};

// The output pixel under a point of the icon's unit square.
QColor pixel_at(const QImage& image, UnitPoint p) {
    return image.pixelColor(static_cast<int>(p.x * image.width()),
                            static_cast<int>(p.y * image.height()));
}

::testing::AssertionResult has_colour(const QColor& pixel, const QColor& expected, int min_alpha) {
    const bool close = std::abs(pixel.red() - expected.red()) <= 3 &&
                       std::abs(pixel.green() - expected.green()) <= 3 &&
                       std::abs(pixel.blue() - expected.blue()) <= 3;
    if (pixel.alpha() >= min_alpha && close) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << pixel.name(QColor::HexArgb).toStdString()
                                         << ", expected about " << expected.name().toStdString();
}

const std::vector<UnitPoint> CORNERS = {{0.01, 0.01}, {0.99, 0.01}, {0.01, 0.99}, {0.99, 0.99}};

struct IconCase {
    std::string name;
    int size;
    QColor color;
    std::vector<UnitPoint> on_strokes;  // well inside a stroke: opaque, in the icon colour
    std::vector<UnitPoint> clear;       // away from every stroke: fully transparent
};

// Sizes are the ones the window asks for: logo 36, settings 38, navigation 40.
const std::vector<IconCase> ICON_CASES = {
    {"gauge",
     36,
     QColor(0x17, 0xA9, 0xFF),
     // ring left and top, needle middle and root, base line
     {{0.20, 0.56}, {0.5, 0.26}, {0.6, 0.43}, {0.5, 0.56}, {0.5, 0.84}},
     // between hub and ring left and below, outside the ring
     {{0.35, 0.56}, {0.5, 0.72}, {0.1, 0.2}}},
    {"settings",
     38,
     QColor(0x7D, 0xD3, 0xFC),
     // hub ring, spokes at 0, 90 and 45 degrees
     {{0.4, 0.5}, {0.77, 0.5}, {0.5, 0.77}, {0.7, 0.7}},
     // inside the hub, between two spokes
     {{0.5, 0.5}, {0.768, 0.611}}},
    {"test",
     40,
     QColor(0xFF, 0xFF, 0xFF),
     // ring, needle middle and root
     {{0.2, 0.5}, {0.58, 0.42}, {0.5, 0.5}},
     {{0.35, 0.6}}},
    {"providers",
     40,
     QColor(0x22, 0xD4, 0x8B),
     // left edge of the short bar, top of the tall bar, right edge of the middle one
     {{0.2, 0.66}, {0.74, 0.22}, {0.58, 0.6}},
     // above the short and middle bars, below all three
     {{0.3, 0.3}, {0.5, 0.2}, {0.5, 0.9}}},
    {"history",
     40,
     QColor(0xA3, 0xB4, 0xCE),
     // ring, the hand's vertical and its slanted part
     {{0.2, 0.5}, {0.5, 0.42}, {0.58, 0.56}},
     {{0.35, 0.6}, {0.62, 0.38}}},
    {"profile",
     40,
     QColor(0x02, 0x84, 0xC7),
     // top of the head, the shoulders' middle and left slope
     {{0.5, 0.24}, {0.5, 0.6}, {0.25, 0.73}},
     // inside the head, under the shoulders
     {{0.5, 0.35}, {0.5, 0.8}}},
    {"no such icon",
     40,
     QColor(0xFF, 0x4D, 0x6D),
     {{0.21, 0.5}, {0.79, 0.5}, {0.5, 0.21}},
     {{0.5, 0.5}, {0.35, 0.35}}},
};

TEST(IconTest, EachIconHasOpaqueStrokesInItsColourAndClearSpaceAroundThem) {
    for (const IconCase& c : ICON_CASES) {
        SCOPED_TRACE(c.name + " at " + std::to_string(c.size));
        const QImage icon = draw_icon(c.name, c.size, c.color);
        ASSERT_EQ(icon.size(), QSize(c.size, c.size));
        ASSERT_TRUE(icon.hasAlphaChannel());
        const QColor& ink = c.color;
        for (const UnitPoint& p : c.on_strokes) {
            EXPECT_TRUE(has_colour(pixel_at(icon, p), ink, 230)) << "at " << p.x << ", " << p.y;
        }
        std::vector<UnitPoint> clear = c.clear;
        clear.insert(clear.end(), CORNERS.begin(), CORNERS.end());
        for (const UnitPoint& p : clear) {
            EXPECT_EQ(pixel_at(icon, p).alpha(), 0) << "at " << p.x << ", " << p.y;
        }
    }
}

TEST(IconTest, UnknownAndEmptyNamesDrawTheFallbackCircle) {
    const QImage fallback = draw_icon("no such icon", 40);
    EXPECT_EQ(draw_icon("", 40), fallback);
    EXPECT_EQ(draw_icon("Gauge", 40), fallback);
    EXPECT_NE(draw_icon("test", 40), fallback);
}

TEST(TrayTest, DialHasRingInsideItsBoxAndNeedleTowardUpperRight) {
    const QImage dial = mrv::ui::draw_tray_dial(64);
    ASSERT_EQ(dial.size(), QSize(64, 64));
    const QColor ring(0, 163, 255);
    const QColor needle(0, 240, 255);
    // The ring's stroke (width 5) lies between 3 and 61 on both axes.
    for (const QPoint p : {QPoint(4, 32), QPoint(59, 32), QPoint(32, 4), QPoint(32, 59)}) {
        EXPECT_TRUE(has_colour(dial.pixelColor(p), ring, 255)) << p.x() << "," << p.y();
    }
    for (const QPoint p : {QPoint(35, 29), QPoint(38, 26), QPoint(41, 23)}) {
        EXPECT_TRUE(has_colour(dial.pixelColor(p), needle, 255)) << p.x() << "," << p.y();
    }
    // Outside the box, inside the ring away from the needle, and past the needle's tip.
    for (const QPoint p : {QPoint(0, 0), QPoint(63, 63), QPoint(1, 32), QPoint(62, 32),
                           QPoint(32, 1), QPoint(32, 62), QPoint(22, 42), QPoint(47, 17)}) {
        EXPECT_EQ(dial.pixelColor(p).alpha(), 0) << p.x() << "," << p.y();
    }
}

class IcoFileTest : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::vector<QImage>& images) {
        const fs::path file = fs::path(dir_.path().toStdString()) / name;
        icongen::write_ico(file, images);
        return file;
    }
    fs::path write_bytes(const std::string& name, const QByteArray& bytes) {
        const fs::path file = fs::path(dir_.path().toStdString()) / name;
        QFile out(QString::fromStdString(file.string()));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }

    static QImage filled(int side, const QColor& color) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        return image;
    }

    QTemporaryDir dir_;
};

// Every image read back from `file`, in the order the file holds them.
std::vector<QImage> read_all(const QString& file) {
    QImageReader reader(file, "ico");
    std::vector<QImage> images;
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i)) break;
        images.push_back(reader.read());
    }
    return images;
}

TEST_F(IcoFileTest, AppIconRoundTripsAtEverySizeWithItsAlpha) {
    std::vector<QImage> drawn;
    for (const int size : {16, 32, 48, 256}) drawn.push_back(mrv::ui::draw_app_icon(size));
    const fs::path file = write("app.ico", drawn);

    const std::vector<QImage> read = read_all(QString::fromStdString(file.string()));
    ASSERT_EQ(read.size(), drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(drawn[i].width());
        EXPECT_EQ(read[i].convertToFormat(QImage::Format_ARGB32),
                  drawn[i].convertToFormat(QImage::Format_ARGB32));
    }
}

TEST_F(IcoFileTest, SmallImagesAreBottomUpBitmapsWithTheTransparencyMask) {
    // A transparent 4 x 8 block at the top left, the rest opaque: each mask row is 4 bytes, bit
    // 7 of the first byte is the leftmost pixel, and the file stores the bottom row first.
    QImage image = filled(16, Qt::red);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 4; ++x) image.setPixelColor(x, y, Qt::transparent);
    }
    const QByteArray bytes = icongen::ico_bytes({image});
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    const int dib = static_cast<int>(u32(18));
    EXPECT_EQ(u32(14), static_cast<quint32>(bytes.size() - dib));
    EXPECT_EQ(u32(dib), 40u);
    EXPECT_EQ(u32(dib + 8), 32u);  // colour rows and mask rows together
    const int mask = dib + 40 + 16 * 16 * 4;
    ASSERT_EQ(bytes.size(), mask + 16 * 4);
    for (int row = 0; row < 16; ++row) {
        SCOPED_TRACE(row);
        const QByteArray expected = row < 8 ? QByteArray(4, '\0') : QByteArray("\xf0\0\0\0", 4);
        EXPECT_EQ(bytes.mid(mask + row * 4, 4), expected);
    }
}

TEST_F(IcoFileTest, WriterRejectsImagesIconsCannotHold) {
    for (const QSize size : {QSize(32, 16), QSize(512, 512), QSize(0, 0)}) {
        SCOPED_TRACE(size.width());
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        EXPECT_THROW(icongen::ico_bytes({image}), std::invalid_argument);
    }
}

TEST_F(IcoFileTest, CommittedIconHoldsTheFourSizes) {
    std::vector<int> sizes;
    for (const QImage& image : read_all(MRV_ICON_ICO)) {
        EXPECT_EQ(image.width(), image.height());
        sizes.push_back(image.width());
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256}));
}

TEST_F(IcoFileTest, TrayImageComesFromTheLargestImageScaled) {
    const fs::path file = write("two.ico", {filled(16, Qt::red), filled(48, Qt::blue)});
    const QImage tray = mrv::ui::load_icon_image(file, 64);
    ASSERT_EQ(tray.size(), QSize(64, 64));
    EXPECT_EQ(tray.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(tray.pixelColor(40, 50), QColor(Qt::blue));
}

TEST_F(IcoFileTest, TrayImageFromTheCommittedIconKeepsItsShape) {
    const QImage tray = mrv::ui::load_icon_image(MRV_ICON_ICO, 64);
    ASSERT_EQ(tray.size(), QSize(64, 64));
    EXPECT_EQ(tray.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(tray.pixelColor(32, 62).alpha(), 255);
}

TEST_F(IcoFileTest, MissingOrBrokenIconFileGivesNoImage) {
    const fs::path garbage = write_bytes("garbage.ico", QByteArray("not an icon at all", 18));
    QByteArray truncated = icongen::ico_bytes({filled(32, Qt::red)});
    truncated.truncate(60);
    const fs::path cut = write_bytes("cut.ico", truncated);
    for (const fs::path& file : {garbage, cut, garbage.parent_path() / "absent.ico"}) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_TRUE(mrv::ui::load_icon_image(file, 64).isNull());
    }
}

}  // namespace
