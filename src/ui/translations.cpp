#include "ui/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace mrv::ui {
namespace {

// Russian whatever the system's language: every text of the program is Russian, and the
// standard dialogs say the same language as the window around them.
const QLocale& russian() {
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

}  // namespace

bool install_translations() {
    static QTranslator* installed = nullptr;
    if (installed != nullptr) return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString folders[] = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath("translations"),
    };
    for (const QString& folder : folders)
        if (translator->load(russian(), "qtbase", "_", folder)) {
            QCoreApplication::installTranslator(translator);
            installed = translator;
            return true;
        }
    delete translator;
    return false;
}

}  // namespace mrv::ui
