#pragma once

#include "TApplication.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMessageBox;
class QWidget;
class TextView;

// Runs check on the next modal window that opens, once it is shown, from inside its event loop.
// Returns at once; the check runs later. A dialog left open by a failed check is ended.
void whenModalShown(std::function<void(QWidget *modal)> check);

// Lets the application go idle once, so that the enabled states of the tool buttons' actions are
// recomputed as they are after every batch of events.
void waitForIdleRefresh();

// Where the user's keys go: the control that holds the keyboard focus.
QWidget *focused();

// A whole file's bytes, or "<unreadable>" when it cannot be read.
QByteArray readBytes(const QString &path);
// Writes a file's bytes, replacing what it held; false when that fails.
bool writeBytes(const QString &path, const QByteArray &bytes);

// The same for a file named by its bytes, as a name that is no UTF-8 is: Qt's file classes read
// names as UTF-8 and cannot name such a file.
QByteArray readBytesAt(const QByteArray &path);
bool writeBytesAt(const QByteArray &path, const QByteArray &bytes);
// The names in a folder as the file system holds them, sorted; "." and ".." left out.
QList<QByteArray> namesIn(const QByteArray &folder);

// A socket's name in the file system, made by binding a socket that is closed again; the name
// stays. False where it cannot be made, or is too long for a socket's address.
bool makeSocketFile(const QString &path);

// Files named by their bytes under a folder ending in "/", each in a folder of its own where its
// name has one, for as long as it lives; it removes them again, which the removal of a
// QTemporaryDir cannot, as Qt's file classes do not list names that are no UTF-8.
class FilesNamedByBytes {
public:
    FilesNamedByBytes(const QByteArray &folder, const QList<QByteArray> &names,
                      const QByteArray &content);
    ~FilesNamedByBytes();
    FilesNamedByBytes(const FilesNamedByBytes &) = delete;
    FilesNamedByBytes &operator=(const FilesNamedByBytes &) = delete;

    bool allMade() const { return m_allMade; }

private:
    QByteArray m_folder;
    // Latest first, so that a folder goes after the file in it.
    QList<QByteArray> m_made;
    bool m_allMade = true;
};

// Chooses an item as the user does: its menu opens, which refreshes its items, then the item is
// clicked if it is not greyed.
void chooseMenuItem(QMenu *menu, QAction *item);

// A message box's text as it shows it, as assistive technology reads its label: text taken for
// markup reads without its tags.
QString textAsShown(const QMessageBox &box);

// The text and state of the error boxes shown while a piece of work runs; each is closed with OK.
struct ShownError {
    QString text;
    QString caption;
    QString asShown;
};
QList<ShownError> errorsShownBy(const std::function<void()> &work);

// Memory runs out for this process once it has taken that much more; false where it cannot be
// limited. For a child process made to run out.
bool limitMemory(qint64 toSpare);

// Runs work in a child process of its own, which exits with the number work gives (0 to 253), and
// returns that exit code: childNotMade or childNotEnded where the child could not be made or did
// not exit by itself, which a child does that runs longer than a minute.
int exitCodeOfChild(const std::function<int()> &work);
constexpr int childNotMade = 254;
constexpr int childNotEnded = 255;

// Makes exactly `columns` characters of the view's font fit a row, and the view `rows` rows high.
void fitTextView(TextView &view, int columns, int rows);

// The user's locale for as long as it lives: LC_ALL names it, and where a character map is given
// it is made by localedef from the locale's own source ("hy_AM" of "hy_AM.ARMSCII-8") in a folder
// of its own that LOCPATH names. The program's system code page follows the locale from then on.
// The environment comes back as it was when it goes.
class LocaleForTest {
public:
    LocaleForTest(const QByteArray &locale, const QByteArray &charmap);
    // The locale that the current data row names in the columns addLocaleColumns() made.
    static LocaleForTest ofDataRow();
    ~LocaleForTest();
    LocaleForTest(const LocaleForTest &) = delete;
    LocaleForTest &operator=(const LocaleForTest &) = delete;

    // False where localedef could not make the locale; the environment is then unchanged.
    bool isReady() const { return m_ready; }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QByteArray m_oldLocale;
    QByteArray m_oldLocalePath;
    bool m_hadLocale = false;
    bool m_hadLocalePath = false;
    bool m_ready = false;
};

// The columns "locale" and "charmap" of a table whose rows each run in a locale of their own.
void addLocaleColumns();

// Runs the rest of the test function in the locale of its data row, or skips the row where
// localedef cannot make that locale.
#define SCRIVLO_IN_LOCALE_OF_DATA_ROW()                                                            \
    const LocaleForTest localeOfDataRow = LocaleForTest::ofDataRow();                              \
    if (!localeOfDataRow.isReady()) {                                                              \
        QSKIP("localedef could not make the locale");                                              \
    }

// A test program whose application object is ours, run on the offscreen platform.
#define SCRIVLO_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TApplication application(argc, argv);                                                      \
        application.setTitle(QStringLiteral("Scrivlo"));                                           \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
