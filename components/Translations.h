#pragma once

class QCoreApplication;
class QString;
class QTranslator;

// Qt's own texts (the file dialogs' buttons and labels, the message boxes' buttons) in the
// language of the system locale. The program's own texts are not translated.
//
// Installs on the application the Qt translation for the system locale found in the folder
// where Qt keeps its translations. Returns the translator, which the application owns, or
// nullptr when there is none for the locale; Qt's texts then stay in English.
QTranslator *installQtTranslations(QCoreApplication &application);
// The same, from the given folder.
QTranslator *installQtTranslations(QCoreApplication &application, const QString &folder);
