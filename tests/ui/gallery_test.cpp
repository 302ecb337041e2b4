// The gallery program renders every state reviewers look at; a broken render shows up here first.
#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(GalleryTest, RendersEveryStateInBothThemes) {
    QDir work(MRV_UI_WORK_DIR "/gallery");
    // Pictures left by an earlier run would count in the total at the end, so the directory goes
    // first; the program has to create it again.
    work.removeRecursively();
    QProcess gallery;
    gallery.start(MRV_GALLERY_PATH, {work.path()});
    // This is also false when the program could not be started, so a wrong path already fails
    // here.
    ASSERT_TRUE(gallery.waitForFinished(60000));
    ASSERT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();

    struct Expected {
        const char* name;
        QSize size;
    };
    for (const char* theme : {"dark", "light"}) {
        for (const Expected& e :
             {Expected{"gauge-%1-1234.5-download", {420, 232}},
              Expected{"gauge-%1-0-none", {420, 232}}, Expected{"gauge-%1-10000-done", {420, 232}},
              Expected{"graph-%1-170-points", {404, 74}}, Expected{"graph-%1-zeros", {404, 74}},
              Expected{"icon-%1-settings-accent", {40, 40}},
              Expected{"icon-%1-unknown-muted", {40, 40}}}) {
            const QString name = QString(e.name).arg(theme) + ".png";
            // A missing or unreadable file loads as a null image of size 0 x 0, which fails the
            // size check.
            const QImage img(work.filePath(name));
            EXPECT_EQ(img.size(), e.size) << name.toStdString();
        }
        const QImage sheet(work.filePath(QString("sheet-%1.png").arg(theme)));
        ASSERT_FALSE(sheet.isNull()) << theme;
        EXPECT_EQ(sheet.pixelColor(1, 1).lightness() > 200, QString(theme) == "light") << theme;
    }
    // Each theme owes 35 + 4 + 14 + 1 = 54 pictures, 108 together.
    EXPECT_EQ(work.entryList({"*.png"}).size(), 2 * (7 * 5 + 4 + 7 * 2 + 1));
}

}  // namespace
