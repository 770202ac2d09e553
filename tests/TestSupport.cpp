/*
 * Drives modal dialogs, menus and idle handling from test code, and sets up the files, locales,
 * memory limits and child processes that tests need. Dialogs block their caller, so the code that
 * answers them runs from timers inside the dialog's own event loop and must be armed before the
 * dialog opens. File helpers come in two kinds: through Qt for ordinary names, and through system
 * calls for names given as raw bytes. Failures come back as return values, except where a helper
 * uses the test macros. Changes to the environment and files named by bytes are undone by
 * destructors, so those objects must outlive the work that relies on them.
 */
#include "TestSupport.h"

#include "CodePage.h"
#include "TextView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int pollMs = 10;
// With 10 ms between polls, 1000 polls give a window about ten seconds to open.
constexpr int giveUpAfterPolls = 1000;

// Looks once and, if no new window is there, arms a timer for another look with one poll fewer.
// Nothing blocks between looks, so the code under test can go on to open its dialog. Giving up
// only prints a warning; the test does not fail by it.
void pollForModal(std::function<void(QWidget *)> check, QPointer<QWidget> previous, int pollsLeft)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != previous && modal->isVisible()) {
        // The check may close and delete the window, so it is watched through a guarded pointer
        // that turns null then.
        QPointer<QWidget> shown = modal;
        check(modal);
        // A failed check leaves the dialog open; end it so that the test can report.
        if (shown && shown->isVisible() && QTest::currentTestFailed()) {
            if (auto *dialog = qobject_cast<QDialog *>(shown.data()))
                dialog->done(0);
        }
        return;
    }
    if (pollsLeft == 0) {
        qWarning("no modal window opened");
        return;
    }
    QTimer::singleShot(
        pollMs, [check, previous, pollsLeft] { pollForModal(check, previous, pollsLeft - 1); });
}

} // namespace

void whenModalShown(std::function<void(QWidget *)> check)
{
    // A dialog already open at the call is remembered, so that a dialog opened on top of it is
    // awaited instead of the old one being checked.
    QPointer<QWidget> previous = QApplication::activeModalWidget();
    QTimer::singleShot(0, [check, previous] { pollForModal(check, previous, giveUpAfterPolls); });
}

void waitForIdleRefresh()
{
    // Only a loop that blocks goes idle; the waits of the test macros only poll.
    QSignalSpy idle(TApplication::instance(), &TApplication::idle);
    // The posted event gives the loop something to process, after which it runs dry and blocks.
    // The spy is made first so that the signal cannot be missed.
    QCoreApplication::postEvent(TApplication::instance(), new QEvent(QEvent::User));
    QVERIFY(idle.wait(1000));
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

void chooseMenuItem(QMenu *menu, QAction *item)
{
    emit menu->aboutToShow();
    // Triggering a disabled action does nothing, so the handlers of aboutToShow must have set the
    // item's state by now.
    item->trigger();
    emit menu->aboutToHide();
}

QString textAsShown(const QMessageBox &box)
{
    for (QLabel *label : box.findChildren<QLabel *>()) {
        if (label->text() != box.text())
            continue;
        QAccessibleInterface *readable = QAccessible::queryAccessibleInterface(label);
        return readable ? readable->text(QAccessible::Name) : QStringLiteral("<unreadable>");
    }
    return QStringLiteral("<no label>");
}

// The timer fires only while an event loop runs, which a box's exec() provides during work. The
// timer is local, so answering ends with the function.
QList<ShownError> errorsShownBy(const std::function<void()> &work)
{
    QList<ShownError> shown;
    // Every box that opens while the work runs is read and answered with OK.
    QTimer answer;
    answer.setInterval(pollMs);
    QObject::connect(&answer, &QTimer::timeout, [&shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Everything is read before the click, since closing the box may destroy it.
        shown.append({box->text(), box->windowTitle(), textAsShown(*box)});
        box->button(QMessageBox::Ok)->click();
    });
    answer.start();
    work();
    return shown;
}

bool limitMemory(qint64 toSpare)
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    // The first field of statm is the process's address space in pages: 50000 pages of 4096 bytes
    // are 204800000 bytes. RLIMIT_AS limits that same measure.
    const qint64 used =
        statm.open(QIODevice::ReadOnly)
            ? statm.readAll().split(' ').front().toLongLong() * sysconf(_SC_PAGESIZE)
            : 0;
    // The hard limit is lowered too, so an ordinary process cannot raise it again.
    const rlimit limit{rlim_t(used + toSpare), rlim_t(used + toSpare)};
    return used > 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return file.readAll();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The flush brings out a write error that buffering would otherwise hide until the file
    // closes.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

int exitCodeOfChild(const std::function<int()> &work)
{
    // Should Qt end the child with a fatal error, the test library's handler waits for its
    // watchdog thread, which a forked child does not have; the alarm ends such a child.
    constexpr unsigned timeLimitSeconds = 60;
    const pid_t child = fork();
    if (child == 0) {
        alarm(timeLimitSeconds);
        // _exit skips the exit handlers and static destructors copied from the parent, which must
        // run only there.
        _exit(work());
    }
    if (child < 0)
        return childNotMade;
    int status = 0;
    // A child ended by a signal, the alarm's included, has not exited in this sense and gives
    // childNotEnded.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return childNotEnded;
    return WEXITSTATUS(status);
}

void fitTextView(TextView &view, int columns, int rows)
{
    const QFontMetricsF metrics(view.font());
    // The half column absorbs rounding without admitting another character: 10 columns of 8 pixels
    // take 84 pixels plus both margins, and an eleventh would need 88.
    const int width = int(2 * TextView::margin + (columns + 0.5) * metrics.horizontalAdvance(u'x'));
    const int height = int(2 * TextView::margin + (rows + 0.5) * metrics.height());
    // The scroll bar comes and goes with the height: size twice.
    for (int i = 0; i < 2; ++i) {
        // The difference between view and viewport is what frame and scroll bars take: a view 200
        // wide with a viewport of 180 becomes 104 wide for a width of 84.
        view.resize(view.width() - view.viewport()->width() + width,
                    view.height() - view.viewport()->height() + height);
        QApplication::processEvents();
    }
    QCOMPARE(view.viewport()->width(), width);
}

LocaleForTest::LocaleForTest(const QByteArray &locale, const QByteArray &charmap)
    : m_oldLocale(qgetenv("LC_ALL"))
    , m_oldLocalePath(qgetenv("LOCPATH"))
    , m_hadLocale(qEnvironmentVariableIsSet("LC_ALL"))
    , m_hadLocalePath(qEnvironmentVariableIsSet("LOCPATH"))
{
    if (!charmap.isEmpty()) {
        m_folder = std::make_unique<QTemporaryDir>();
        const QString made = m_folder->filePath(QString::fromLatin1(locale));
        const QString source = QString::fromLatin1(locale.left(locale.indexOf('.')));
        // localedef exits with 1 when it only has warnings; whether the locale is there decides.
        QProcess::execute(QStringLiteral("localedef"),
                          {QStringLiteral("-i"), source, QStringLiteral("-f"),
                           QString::fromLatin1(charmap), made});
        // Returning here leaves m_ready false before any variable is touched, so the destructor
        // has nothing to restore.
        if (!QFileInfo(made).isDir())
            return;
        qputenv("LOCPATH", QFile::encodeName(m_folder->path()));
    }
    qputenv("LC_ALL", locale);
    CodePage::setSystem(QByteArray());
    m_ready = true;
}

LocaleForTest LocaleForTest::ofDataRow()
{
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, charmap);
    // The class cannot be copied; the object is built directly in the caller's variable, so its
    // destructor runs once, at the end of the caller's scope.
    return LocaleForTest(locale, charmap);
}

LocaleForTest::~LocaleForTest()
{
    if (!m_ready)
        return;
    auto restore = [](const char *name, const QByteArray &value, bool wasSet) {
        if (wasSet)
            qputenv(name, value);
        else
            qunsetenv(name);
    };
    // The variables are restored before the member m_folder is destroyed, so LOCPATH does not
    // outlast the folder it names.
    restore("LC_ALL", m_oldLocale, m_hadLocale);
    restore("LOCPATH", m_oldLocalePath, m_hadLocalePath);
}

void addLocaleColumns()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QByteArray>("charmap");
}

QByteArray readBytesAt(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArrayLiteral("<unreadable>");
    QByteArray bytes;
    char block[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, block, sizeof block)) > 0)
        bytes.append(block, got);
    ::close(fd);
    // The loop ends with 0 at the end of the file or a negative number on an error; bytes read
    // before an error are dropped.
    return got < 0 ? QByteArrayLiteral("<unreadable>") : bytes;
}

bool writeBytesAt(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    // Closing comes first in the condition so that the descriptor is released even after a failed
    // write.
    return ::close(fd) == 0 && written;
}

QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    DIR *entries = opendir(folder.constData());
    if (!entries)
        return names;
    while (const dirent *entry = readdir(entries)) {
        // The name is copied because the next readdir may overwrite the entry.
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    closedir(entries);
    std::sort(names.begin(), names.end());
    return names;
}

bool makeSocketFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A name as long as the array is refused too, which keeps a zero byte at the end: the address
    // starts zeroed and only the name's bytes are copied in.
    if (std::size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

FilesNamedByBytes::FilesNamedByBytes(const QByteArray &folder, const QList<QByteArray> &names,
                                     const QByteArray &content)
    : m_folder(folder)
{
    for (const QByteArray &name : names) {
        const qsizetype slash = name.lastIndexOf('/');
        if (slash >= 0) {
            // &= evaluates its right side even after a failure, so the remaining files are still
            // attempted. mkdir makes one level and fails on a folder that exists.
            m_allMade &= mkdir(QByteArray(folder + name.left(slash)).constData(), 0700) == 0;
            // For "d/f" the folder is prepended first and the file after it, giving "d/f", "d".
            m_made.prepend(name.left(slash));
        }
        m_allMade &= writeBytesAt(folder + name, content);
        m_made.prepend(name);
    }
}

FilesNamedByBytes::~FilesNamedByBytes()
{
    // std::remove deletes a folder only once it is empty, which the order of m_made provides for.
    for (const QByteArray &name : std::as_const(m_made))
        std::remove(QByteArray(m_folder + name).constData());
}
