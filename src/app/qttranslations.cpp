// Qt's own texts in Russian.
#include "qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace darni::app {

namespace {
// Qt's base module holds the texts of its widgets and standard dialogs.
const QString kQtBaseCatalogue = QStringLiteral("qtbase");
} // namespace

bool speakRussian(QTranslator& translator)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    if (!loadRussianQtTexts(translator))
        return false;
    QCoreApplication::installTranslator(&translator);
    return true;
}

bool loadRussianQtTexts(QTranslator& translator)
{
    return translator.load(QLocale(QLocale::Russian, QLocale::Russia), kQtBaseCatalogue, QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

} // namespace darni::app
