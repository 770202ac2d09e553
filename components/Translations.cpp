/*
 * Loads the qtbase translation for the default locale and installs it, with Qt's own translation
 * folder unless another is given.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QTranslator *installQtTranslations(QCoreApplication &application)
{
    return installQtTranslations(application, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QTranslator *installQtTranslations(QCoreApplication &application, const QString &folder)
{
    auto *translator = new QTranslator(&application);
    if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        // Deleted at once, or it would stay with the application unused.
        delete translator;
        return nullptr;
    }
    return translator;
}
