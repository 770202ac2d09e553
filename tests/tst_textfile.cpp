/*
 * Runs the loading and saving of text files against real files, with the kernel refusing, locking
 * or filling up for real. Each test gets a fresh temporary folder and the UTF-8 code page from
 * init(), puts a scene into the folder, calls LoadTextFile(), SaveTextFile() or
 * writeFileContent(), and then looks at the bytes, the modes and the names left there. Raised
 * errors are turned into strings by raisedBy(), or into exit codes where the work runs in a child
 * process. The helper classes hold an outside condition, such as a lock, a reader, a mounted file
 * system or an ordinary user's rights, from constructor to destructor, so the scope around a call
 * decides what it meets. Tests that need root, or a feature of the file system, skip where it is
 * missing.
 */
#include "CodePage.h"
#include "Exceptions.h"
#include "TMemo.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Types each character as a key of its own; LF is the Return key.
void typeText(QWidget &widget, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n') {
            QTest::keyClick(&widget, Qt::Key_Return);
            continue;
        }
        // A surrogate pair goes out as one key event with both units; a half without its partner
        // is sent alone.
        const qsizetype length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, text.mid(i, length),
                            Qt::NoModifier);
        // The loop adds one itself, so only the second unit of a pair is skipped here.
        i += length - 1;
    }
}

// What a piece of work raised, as "class: message"; empty when it raised nothing.
QString raisedBy(const std::function<void()> &work)
{
    // Only errors derived from Exception are turned into text. Anything else passes through, so it
    // fails the test instead of looking like a message that was expected.
    try {
        work();
    } catch (const Exception &error) {
        return QString::fromLatin1(error.className()) + u": " + error.message();
    }
    return QString();
}

// Hidden and system entries are listed too, so that a temporary file whose name starts with a dot,
// a FIFO or a dangling link shows up in the comparisons. The order by name lets callers compare
// with a fixed list.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t modeOf(const QString &path)
{
    // lstat() looks at the entry itself, so for a link this is the link's own mode. The mask keeps
    // the set-ID and sticky bits beside the nine permission bits; 0 also stands for an entry that
    // cannot be looked at.
    struct stat status {};
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

bool setMode(const QString &path, mode_t mode)
{
    // chmod() is not subject to the umask, unlike the mode given when a file or folder is made, so
    // tests set the exact bits with it afterwards.
    return chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// While it lives, files are reached with the rights of an ordinary user: tests run as root, and
// root may read and write everything. Run by an ordinary user, nothing needs to change.
class OrdinaryUser {
public:
    OrdinaryUser()
    {
        // Only root can take another user's rights; for anyone else m_switched stays false and the
        // destructor has nothing to undo.
        if (geteuid() != 0)
            return;
        const passwd *nobody = getpwnam("nobody");
        // Only the effective user changes. The real user stays root, and that is what lets the
        // destructor take root's rights back.
        m_switched = nobody && seteuid(nobody->pw_uid) == 0;
    }
    OrdinaryUser(const OrdinaryUser &) = delete;
    OrdinaryUser &operator=(const OrdinaryUser &) = delete;
    ~OrdinaryUser()
    {
        // The tests that follow count on root's rights, so the whole run ends here if they cannot
        // be had again.
        if (m_switched && seteuid(0) != 0)
            qFatal("cannot return to root");
    }

private:
    bool m_switched = false;
};

// Another process that holds an advisory lock on a file until this object goes.
class LockHolder {
public:
    LockHolder(const QString &path, int operation)
    {
        // The child answers on the first pipe whether it got the lock. Nothing is ever written to
        // the second: the parent closing its end is the sign to let go.
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            // flock() needs no right to write, so a descriptor for reading serves for a shared and
            // for an exclusive lock.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            const char locked = fd >= 0 && flock(fd, operation) == 0 ? 'y' : 'n';
            char ignored = 0;
            // After its answer the child waits in read() and so keeps the lock. It closed its own
            // copy of the pipe's writing end before; with that copy open it would never see the
            // end of the pipe.
            if (write(ready[1], &locked, 1) != 1 || read(release[0], &ignored, 1) < 0)
                _exit(1);
            // Leaves without running the destructors and exit handlers copied from the test
            // process; the lock goes with the child's descriptor.
            _exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char locked = 0;
        // Waits for the child's answer, so the lock is settled, taken or refused, when the
        // constructor returns. A child that died without an answer gives an end of file and counts
        // as not locked.
        m_locked = read(ready[0], &locked, 1) == 1 && locked == 'y';
        ::close(ready[0]);
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;
    ~LockHolder()
    {
        // The pipe is closed before the wait: the child leaves only when it sees that end, and
        // waiting first would hang. After waitpid() the child is gone, and its lock with it.
        if (m_release >= 0)
            ::close(m_release);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }

    bool isLocked() const { return m_locked; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_locked = false;
};

// A FIFO and the process that has it open for reading while it lives, if any: one that reads a
// byte and exits, or one that reads nothing.
class FifoWithReader {
public:
    // With none there is no child process at all; the other two differ in what the child does once
    // data comes.
    enum Reader { none, exitsEarly, readsNothing };

    FifoWithReader(const QString &path, Reader reader)
    {
        const QByteArray name = QFile::encodeName(path);
        if (mkfifo(name.constData(), 0666) != 0)
            return;
        // Without a reader the FIFO alone is enough; with one, the answer of the child decides
        // further down.
        m_made = true;
        if (reader == none)
            return;
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            // A blocking open for reading would wait for a writer, and the parent, waiting for the
            // byte below, would never become one.
            const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
            // The byte is sent after the open, so the parent goes on only when the FIFO really has
            // a reader.
            if (fd < 0 || write(ready[1], "y", 1) != 1)
                _exit(1);
            pollfd input{fd, POLLIN, 0};
            char byte = 0;
            // Waits without a time limit for a writer's data, takes one byte and leaves, so that
            // the writer is cut off in the middle of its content.
            if (reader == exitsEarly && poll(&input, 1, -1) == 1 && read(fd, &byte, 1) >= 0)
                _exit(0);
            // Keeps the FIFO open without reading until the destructor kills the process.
            pause();
            _exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        // From here on the object counts as made only if the child has the FIFO open.
        m_made = read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    FifoWithReader(const FifoWithReader &) = delete;
    FifoWithReader &operator=(const FifoWithReader &) = delete;
    ~FifoWithReader()
    {
        if (m_pid > 0) {
            // The child may sleep in pause() for good, so it is killed rather than asked. One that
            // has left already stays as a zombie until it is waited for, so its number cannot
            // belong to another process yet.
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool isMade() const { return m_made; }

private:
    pid_t m_pid = -1;
    bool m_made = false;
};

// Another user who watches a folder and opens every file made in it at once, as a program that
// indexes or backs up files does: what it opens it may read for as long as it holds it open.
class FolderWatcher {
public:
    FolderWatcher(const QString &folder, uid_t user)
    {
        const QByteArray name = QFile::encodeName(folder);
        int ready[2];
        int results[2];
        // Three pipes: the child says it is watching, sends its counts back, and learns from the
        // parent's closing of m_stop that it is to finish.
        if (pipe(ready) != 0 || pipe(results) != 0 || pipe(m_stop) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(results[0]);
            ::close(m_stop[1]);
            // Does not return, so the child never runs on into the code of the parent below.
            watch(name.constData(), user, ready[1], results[1], m_stop[0]);
        }
        ::close(ready[1]);
        ::close(results[1]);
        ::close(m_stop[0]);
        m_results = results[0];
        char byte = 0;
        // The constructor returns only when the watch is in place, so no file made after it can be
        // missed.
        m_watching = read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    FolderWatcher(const FolderWatcher &) = delete;
    FolderWatcher &operator=(const FolderWatcher &) = delete;
    ~FolderWatcher() { stop(); }

    bool isWatching() const { return m_watching; }

    // Sent through the pipe as raw bytes between two processes of the same program. The -1 values
    // stand for a watcher that never ran or gave no whole answer, and they match no expected
    // count.
    struct Seen {
        int made = -1;
        int opened = -1;
    };
    // Stops watching: how many files were made in the folder, and how many of them it opened.
    Seen stop()
    {
        Seen seen;
        // A second call, such as the destructor's after a test has called stop(), finds no child
        // and gives -1 for both counts.
        if (m_pid <= 0)
            return seen;
        ::close(m_stop[1]);
        // Waits until the child has dealt with the events left and written its counts; a short
        // read is thrown away as a whole.
        if (read(m_results, &seen, sizeof seen) != sizeof seen)
            seen = Seen();
        ::close(m_results);
        waitpid(m_pid, nullptr, 0);
        // Marks the child as collected, so that neither its number nor its descriptors are used
        // twice.
        m_pid = -1;
        return seen;
    }

private:
    [[noreturn]] static void watch(const char *folder, uid_t user, int ready, int results, int stop)
    {
        // Reads of the events return at once when there are none, which lets the loop below look
        // at the stop pipe in turn.
        const int events = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        // Opened before the change of user. Names are later opened relative to this descriptor,
        // without walking the folder's path again.
        const int watched = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The groups go first: once setuid() has given up root, the process may no longer change
        // them. For root, setuid() changes the real and the saved user too, so the child cannot
        // get root's rights back. The byte to the parent comes last, after every step has worked.
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0 || events < 0 ||
            watched < 0 || inotify_add_watch(events, folder, IN_CREATE) < 0 ||
            fcntl(stop, F_SETFL, O_NONBLOCK) != 0 || write(ready, "y", 1) != 1)
            _exit(1);
        Seen seen{0, 0};
        // It does not wait to be woken: a file is open to it for a few microseconds at most.
        for (bool stopping = false;;) {
            char byte = 0;
            // Read gives 0 only once the parent has closed its end, and -1 while it is open and
            // empty. The stop is looked for before the events, so an empty read of events after it
            // means that all files made before the stop were counted.
            stopping = stopping || read(stop, &byte, 1) == 0;
            // The events are read in place from this buffer, so it needs their alignment.
            alignas(inotify_event) char buffer[4096];
            const ssize_t size = read(events, buffer, sizeof buffer);
            // Whatever was made before the stop is still looked at.
            if (size <= 0 && stopping)
                break;
            for (ssize_t at = 0; at < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // Events differ in length: a fixed head, then len bytes that hold the name and its
                // padding. The step is made before the test for an empty name, since that test
                // goes on with the next event.
                at += ssize_t(sizeof(inotify_event) + event->len);
                // An event without a name tells of no file in the folder.
                if (event->len == 0)
                    continue;
                ++seen.made;
                // Without O_NONBLOCK, opening a FIFO would wait for a writer; with O_NOCTTY a
                // terminal does not become the process's own.
                const int fd = openat(watched, event->name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
                if (fd >= 0) {
                    ++seen.opened;
                    ::close(fd);
                }
            }
        }
        // The counts are far smaller than what a pipe takes in one piece, so the parent gets both
        // or none.
        _exit(write(results, &seen, sizeof seen) == sizeof seen ? 0 : 1);
    }

    pid_t m_pid = -1;
    int m_stop[2] = {-1, -1};
    int m_results = -1;
    bool m_watching = false;
};

// While it lives the kernel protects links in folders that anyone may write and only owners may
// delete from, or does not, whatever the system's setting; only root may change it.
class LinkProtection {
public:
    explicit LinkProtection(bool on)
    {
        // Opening for reading and writing fails where the setting is missing or the user is not
        // root. Then m_set stays false, and the destructor leaves the system alone.
        QFile setting(QString::fromLatin1(settingPath));
        if (!setting.open(QIODevice::ReadWrite))
            return;
        // Kept without its line break; the destructor puts one after it again.
        m_old = setting.readAll().trimmed();
        // Reading has moved the position to the end, and the new value must go in from the start.
        setting.seek(0);
        // QFile keeps written bytes in a buffer, so whether the kernel took the value is known
        // only after flush(). Both values are two bytes long with their line break.
        m_set = setting.write(on ? "1\n" : "0\n") == 2 && setting.flush();
    }
    LinkProtection(const LinkProtection &) = delete;
    LinkProtection &operator=(const LinkProtection &) = delete;
    ~LinkProtection()
    {
        // The setting holds for the whole system and not for this process alone, so it is put back
        // as soon as the object goes.
        QFile setting(QString::fromLatin1(settingPath));
        if (m_set && setting.open(QIODevice::WriteOnly))
            setting.write(m_old + '\n');
    }

    bool isSet() const { return m_set; }

private:
    static constexpr char settingPath[] = "/proc/sys/fs/protected_symlinks";
    QByteArray m_old;
    bool m_set = false;
};

// Whether the shell, run by that user, writes a line to the file: what the kernel lets the user do.
bool shellWrites(const QString &path, uid_t user, gid_t group)
{
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = fork();
    if (child == 0) {
        // The groups go before the user, as in FolderWatcher::watch(), and for the same reason.
        // Root needs no change and keeps its groups.
        if (user != 0 && (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0))
            _exit(127);
        // The path is handed over as $0 and not written into the command, so blanks or quotes in
        // it mean nothing to the shell.
        execl("/bin/sh", "sh", "-c", "echo x > \"$0\"", name.constData(), nullptr);
        // Reached only when the shell could not be started.
        _exit(127);
    }
    int status = 0;
    // True only for a child that ended by itself with code 0; a failed fork, a signal and a
    // refused redirection all give false.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A writer that keeps appending to a file from the moment another process has locked it to read
// it, as a download or a log does: the file grows by a block and a hole of 16 MiB at each step,
// faster than any reader copies it, until this object goes or the file holds 64 GiB.
class GrowingWriter {
public:
    explicit GrowingWriter(const QString &path)
    {
        // Opened before the fork, so a file that cannot be written shows at once in isRunning().
        // The writer takes no lock itself and is not held up by the reader's.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        struct stat status {};
        if (fd < 0 || fstat(fd, &status) != 0 || pipe(m_stop) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            ::close(m_stop[1]);
            char lock[64];
            // The form in which /proc/locks names a file: the device's two numbers in hexadecimal,
            // then the inode in decimal. The blanks on both sides keep a number from matching as
            // part of a longer one.
            std::snprintf(lock, sizeof lock, " %02x:%02x:%lu ", major(status.st_dev),
                          minor(status.st_dev), ulong(status.st_ino));
            // Looks again and again without sleeping, because the reader may hold its lock for a
            // short time only. Growth that began before the lock would belong to the file as it
            // was opened.
            while (!isLocked(lock)) {
            }
            constexpr off_t step = 16 << 20;
            constexpr off_t largest = off_t(64) << 30;
            const char block[] = "grown\r\n";
            // The first block goes 16 MiB past the size found at the start: a file of 32 MiB gets
            // it at 48 MiB. The gaps are holes that take no room on the disk, so the file reaches
            // its limit of 64 GiB after some four thousand small writes.
            for (off_t end = status.st_size + step; end < largest; end += step) {
                // The last byte of the array is the terminating NUL, which stays out: seven bytes
                // are written.
                if (pwrite(fd, block, sizeof block - 1, end) < 0)
                    break;
            }
            char byte = 0;
            // A writer that has reached its limit stays alive and waits here for the parent to
            // close the pipe.
            _exit(read(m_stop[0], &byte, 1) < 0 ? 1 : 0);
        }
        ::close(fd);
        ::close(m_stop[0]);
    }
    GrowingWriter(const GrowingWriter &) = delete;
    GrowingWriter &operator=(const GrowingWriter &) = delete;
    ~GrowingWriter()
    {
        if (m_pid <= 0)
            return;
        ::close(m_stop[1]);
        // A child that still waits for the lock or still writes does not look at the pipe, so
        // closing that is not enough to end it.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }

    bool isRunning() const { return m_pid > 0; }

private:
    // Whether the kernel's list of locks holds a lock by flock() on the file.
    static bool isLocked(const char *file)
    {
        // Room for the locks of a busy system; the child makes no allocation after the fork.
        static char locks[1 << 20];
        // Opened anew for each look, as the list must be the one of this moment.
        const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
        ssize_t size = 0;
        // The kernel gives the list in pieces, so it is read until a read returns 0 or fails. One
        // byte of the buffer stays free for the terminator; got starts at 1 only to let the loop
        // begin.
        for (ssize_t got = 1; fd >= 0 && got > 0 && size < ssize_t(sizeof locks) - 1;) {
            got = read(fd, locks + size, sizeof locks - 1 - std::size_t(size));
            size += std::max<ssize_t>(got, 0);
        }
        if (fd >= 0)
            ::close(fd);
        locks[size] = '\0';
        char *rest = nullptr;
        // strtok_r() cuts the list up by writing into it, which does no harm as the next call
        // reads it anew.
        for (char *line = strtok_r(locks, "\n", &rest); line;
             line = strtok_r(nullptr, "\n", &rest)) {
            // The word and the file must stand on the same line: a lock of another kind on this
            // file, or a flock() lock on another file, does not count.
            if (std::strstr(line, " FLOCK ") && std::strstr(line, file))
                return true;
        }
        return false;
    }

    pid_t m_pid = -1;
    int m_stop[2] = {-1, -1};
};

// The ordinary user the tests take the rights of when they run as root.
const passwd *ordinaryUser()
{
    // Null for a run by an ordinary user, and also where the system has no such user. The entry
    // lies in storage of the C library that a later getpwnam() may write over.
    return geteuid() == 0 ? getpwnam("nobody") : nullptr;
}

bool giveToOrdinaryUser(const QString &path)
{
    const passwd *user = ordinaryUser();
    // Without root there is nothing to give away: the files already belong to the user who runs
    // the tests. The group is left as it is by the -1.
    return !user || chown(QFile::encodeName(path).constData(), user->pw_uid, gid_t(-1)) == 0;
}

// A small file system that fills up for real, mounted while this object lives; only root may.
class SmallFileSystem {
public:
    SmallFileSystem(const QString &folder, const char *size)
        : m_folder(QFile::encodeName(folder))
    {
        // Anyone may make files in it, so that a save with an ordinary user's rights meets the
        // full disk and not a closed folder.
        const QByteArray options = QByteArray("mode=0777,size=") + size;
        // Each step is tried only if the one before it worked, so an ordinary user's run does not
        // even make the folder.
        m_mounted = geteuid() == 0 && QDir().mkpath(folder) &&
                    mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;
    ~SmallFileSystem()
    {
        // MNT_DETACH takes the file system out of the tree even while something still has a file
        // open in it, so the temporary folder can be removed afterwards.
        if (m_mounted)
            umount2(m_folder.constData(), MNT_DETACH);
    }

    bool isMounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// Gives the file another name, which stands for the same file.
bool makeHardLink(const QString &file, const QString &name)
{
    return ::link(QFile::encodeName(file).constData(), QFile::encodeName(name).constData()) == 0;
}

ino_t inodeOf(const QString &path)
{
    // Follows links, unlike modeOf(). Tests compare this number before and after a save: the same
    // one means that the file was written in place, another one that a new file took its name. 0
    // stands for a file that cannot be reached.
    struct stat status {};
    return stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

QByteArray attributeOf(const QString &path, const char *name)
{
    QByteArray value(256, Qt::Uninitialized);
    const ssize_t size =
        getxattr(QFile::encodeName(path).constData(), name, value.data(), std::size_t(256));
    return size < 0 ? QByteArrayLiteral("<none>") : value.left(size);
}

// The exit codes of a child process that loads or saves: what it raised.
enum Outcome {
    succeeded = 10,
    raisedWriteError,
    raisedOutOfMemory,
    raisedOtherError,
    raisedForeign
};

} // namespace

class TestTextFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loadAndSave_data();
    void loadAndSave();
    void saveOfTypedText_data();
    void saveOfTypedText();
    void conversionOfText_data();
    void conversionOfText();
    void roundTripOfRandomFiles_data();
    void roundTripOfRandomFiles();
    void typedTextAfterMarkSavesNormally();
    void lineEndingInCrKeepsItsCrThroughAnEdit();
    void loadReplacesUnsavedText();
    void saveLeavesEditorAsItWas();
    void saveReplacesLongerContent();

    void codePageNames_data();
    void codePageNames();
    void systemCodePageFollowsLocale_data();
    void systemCodePageFollowsLocale();
    void namesInTheCodePage_data();
    void namesInTheCodePage();
    void namesTheCodePageLacks_data();
    void namesTheCodePageLacks();

    void loadFailures_data();
    void loadFailures();
    void loadOfUnreadableFile();
    void kernelFilesOpenWithTheirContent_data();
    void kernelFilesOpenWithTheirContent();
    void readFailureIsReported();
    void fileThatKeepsGrowing();
    void outOfMemory_data();
    void outOfMemory();
    void saveFailures_data();
    void saveFailures();
    void saveOntoSpecialFiles_data();
    void saveOntoSpecialFiles();
    void saveOfReadOnlyFile();
    void saveToFullDisk_data();
    void saveToFullDisk();
    void saveRemovesLeftoversOfKilledSaves();
    void leftoverLookAlikesStay_data();
    void leftoverLookAlikesStay();
    void temporaryNameKeepsWholeCharacters_data();
    void temporaryNameKeepsWholeCharacters();
    void lockedByAnotherProcess_data();
    void lockedByAnotherProcess();

    void saveReplacesFileAtOnce();
    void saveThroughSymlink_data();
    void saveThroughSymlink();
    void linksTheKernelRefusesToFollow_data();
    void linksTheKernelRefusesToFollow();
    void saveKeepsPermissions_data();
    void saveKeepsPermissions();
    void newFileFollowsUmask();
    void permissionsWhileWritten_data();
    void permissionsWhileWritten();
    void privateFileIsNotShownToAWatcher_data();
    void privateFileIsNotShownToAWatcher();
    void saveKeepsOwner();
    void saveWritesInPlaceWhereNoTemporaryFileCanBeMade();
    void saveKeepsHardLinks_data();
    void saveKeepsHardLinks();
    void contentInBlocks_data();
    void contentInBlocks();
    void producerOutOfMemory();
    void saveKeepsExtendedAttributes_data();
    void saveKeepsExtendedAttributes();
    void fileNames_data();
    void fileNames();

private:
    QString leftoverOfKilledSave(const QString &path);
    // Takes names relative to the folder; filePath() does not accept an absolute path.
    QString pathOf(const QString &name) const { return m_folder->filePath(name); }
    // A path in the folder of exactly that many bytes: folders of up to 200-byte names, then a
    // short file name.
    QString pathOfLength(qsizetype bytes) const
    {
        // The last name gets between 10 and 20 bytes. The loop makes folders while more than 21
        // bytes are left, and the 12 it holds back leave 11, a slash and ten letters. With 4075
        // bytes to fill, twenty folders of 200 letters take 4020; of the 55 left, a folder of 43
        // takes 44, and the file's name gets 10.
        constexpr qsizetype shortName = 20;
        QString path = m_folder->path();
        while (bytes - path.size() > 1 + shortName)
            path += u'/' + QString(std::min<qsizetype>(200, bytes - path.size() - 12), u'f');
        path += u'/' + QString(bytes - path.size() - 1, u'n');
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestTextFile::init()
{
    // Fixed here so that the results do not depend on the locale the tests are run in; tests with
    // a codePage column set their own afterwards.
    CodePage::setSystem(QByteArrayLiteral("UTF-8"));
    // Qt Test calls init() before each row, so no row sees the files of another.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // Others may enter, so that the tests that take an ordinary user's rights reach the files.
    QVERIFY(setMode(m_folder->path(), 0755));
}

void TestTextFile::cleanup()
{
    CodePage::setSystem(QByteArray());
    // Removes the folder with all that is in it, which is why tests that close a folder open it
    // again before they end.
    m_folder.reset();
}

void TestTextFile::loadAndSave_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QByteArray>("input");
    // The editor's text split at LF. A text with n breaks gives n + 1 lines, so a file that ends
    // in a break has an empty last line, and an empty file has one line.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("output");

    const QByteArray utf8 = "UTF-8";
    const QByteArray cp1251 = "windows-1251";
    // The same rows for both pages, as the rules for breaks do not depend on the code page. One CR
    // directly before an LF belongs to the break and every other CR is text: "a\r\r\nb" gives the
    // lines "a\r" and "b". A save writes CR LF for each break, so "a\nb" comes back as "a\r\nb".
    for (const QByteArray &page : {utf8, cp1251}) {
        // Gives back a pointer because a lambda without a declared return type would return the
        // row by value, and Qt's row objects cannot be copied.
        auto row = [&page](const char *name) {
            return &QTest::newRow(qPrintable(QString::fromLatin1(page + ": " + name)));
        };
        *row("empty file") << page << QByteArray() << QStringList{u""_qs} << QByteArray();
        *row("one line") << page << "abc"_qba << QStringList{u"abc"_qs} << "abc"_qba;
        *row("ends in CR LF") << page << "abc\r\n"_qba << QStringList{u"abc"_qs, u""_qs}
                              << "abc\r\n"_qba;
        *row("two lines") << page << "a\r\nb"_qba << QStringList{u"a"_qs, u"b"_qs} << "a\r\nb"_qba;
        *row("LF breaks only") << page << "a\nb"_qba << QStringList{u"a"_qs, u"b"_qs}
                               << "a\r\nb"_qba;
        *row("lone CR stays in its line")
            << page << "a\rb"_qba << QStringList{u"a\rb"_qs} << "a\rb"_qba;
        *row("CR before CR LF") << page << "a\r\r\nb"_qba << QStringList{u"a\r"_qs, u"b"_qs}
                                << "a\r\r\nb"_qba;
        *row("CRs before CR LF at the end")
            << page << "a\r\r\r\n"_qba << QStringList{u"a\r\r"_qs, u""_qs} << "a\r\r\r\n"_qba;
        *row("CR before a lone LF")
            << page << "\r\r\n\n"_qba << QStringList{u"\r"_qs, u""_qs, u""_qs} << "\r\r\n\r\n"_qba;
        *row("CR at the end") << page << "a\r"_qba << QStringList{u"a\r"_qs} << "a\r"_qba;
        *row("CR LF then CR at the end")
            << page << "a\r\n\r"_qba << QStringList{u"a"_qs, u"\r"_qs} << "a\r\n\r"_qba;
        *row("LF then CR") << page << "a\n\rb"_qba << QStringList{u"a"_qs, u"\rb"_qs}
                           << "a\r\n\rb"_qba;
        *row("empty lines") << page << "\r\n\r\n"_qba << QStringList{u""_qs, u""_qs, u""_qs}
                            << "\r\n\r\n"_qba;
        *row("mixed breaks") << page << "a\r\nb\nc\rd"_qba
                             << QStringList{u"a"_qs, u"b"_qs, u"c\rd"_qs} << "a\r\nb\r\nc\rd"_qba;
        *row("mixed breaks and CRs")
            << page << "\ra\r\r\nb\n\r\nc\r\r\r\nd\r"_qba
            << QStringList{u"\ra\r"_qs, u"b"_qs, u""_qs, u"c\r\r"_qs, u"d\r"_qs}
            << "\ra\r\r\nb\r\n\r\nc\r\r\r\nd\r"_qba;
        *row("NUL bytes") << page << "a\0b\r\n\0"_qba << QStringList{u"a\0b"_qs, u"\0"_qs}
                          << "a\0b\r\n\0"_qba;
        *row("tab and controls") << page << "\t\x01\x1b\x7f"_qba
                                 << QStringList{u"\t\u0001\u001b\u007f"_qs} << "\t\x01\x1b\x7f"_qba;
    }

    QTest::newRow("UTF-8: Cyrillic")
        << utf8 << "Привет, мир"_qba << QStringList{u"Привет, мир"_qs} << "Привет, мир"_qba;
    QTest::newRow("UTF-8: outside the BMP")
        << utf8 << "\xF0\x9F\x98\x80"_qba << QStringList{u"\U0001F600"_qs}
        << "\xF0\x9F\x98\x80"_qba;
    // The mark is neither dropped on loading nor added on saving. The literals are split because a
    // hexadecimal escape takes in each hexadecimal digit that follows, and "a" is one.
    QTest::newRow("UTF-8: byte-order mark is a character") << utf8
                                                           << "\xEF\xBB\xBF"
                                                              "a"_qba
                                                           << QStringList{u"\uFEFFa"_qs}
                                                           << "\xEF\xBB\xBF"
                                                              "a"_qba;
    QTest::newRow("UTF-8: no-break space") << utf8
                                           << "a\xC2\xA0"
                                              "b"_qba
                                           << QStringList{u"a\u00A0b"_qs}
                                           << "a\xC2\xA0"
                                              "b"_qba;
    // U+2028 and U+2029 break no line here; in both rows the text stays on a single one.
    QTest::newRow("UTF-8: line separator")
        << utf8 << "a\xE2\x80\xA8z"_qba << QStringList{u"a\u2028z"_qs} << "a\xE2\x80\xA8z"_qba;
    QTest::newRow("UTF-8: paragraph separator")
        << utf8 << "a\xE2\x80\xA9z"_qba << QStringList{u"a\u2029z"_qs} << "a\xE2\x80\xA9z"_qba;
    QTest::newRow("UTF-8: frame marks")
        << utf8 << "\xEF\xB7\x90x\xEF\xB7\x91"_qba << QStringList{u"\uFDD0x\uFDD1"_qs}
        << "\xEF\xB7\x90x\xEF\xB7\x91"_qba;
    QTest::newRow("UTF-8: object replacement")
        << utf8 << "a\xEF\xBF\xBC"_qba << QStringList{u"a\uFFFC"_qs} << "a\xEF\xBF\xBC"_qba;
    QTest::newRow("UTF-8: noncharacters")
        << utf8 << "\xEF\xBF\xBE\xEF\xBF\xBF"_qba << QStringList{u"\uFFFE\uFFFF"_qs}
        << "\xEF\xBF\xBE\xEF\xBF\xBF"_qba;
    QTest::newRow("UTF-8: symbol for carriage return")
        << utf8 << "\xE2\x90\x8D\r"_qba << QStringList{u"\u240D\r"_qs} << "\xE2\x90\x8D\r"_qba;
    // The byte 0x80 between two valid characters shows that the mark for a bad byte, U+DC80, does
    // not run into the private-use characters, which keep their own code points.
    QTest::newRow("UTF-8: private-use characters")
        << utf8 << "\xEF\x9C\x80\x80\xEF\x9E\x80"_qba << QStringList{u"\uF700\xDC80\uF780"_qs}
        << "\xEF\x9C\x80\x80\xEF\x9E\x80"_qba;
    // A byte that is no part of a character is held as the lone low surrogate 0xDC00 + byte, here
    // U+DC80, and saved as that byte again. Valid UTF-8 cannot produce such a unit, so the two
    // never mix.
    QTest::newRow("UTF-8: stray continuation byte")
        << utf8 << "a\x80z"_qba << QStringList{u"a\xDC80z"_qs} << "a\x80z"_qba;
    QTest::newRow("UTF-8: Latin-1 text")
        << utf8 << "caf\xE9\r\n"_qba << QStringList{u"caf\xDCE9"_qs, u""_qs} << "caf\xE9\r\n"_qba;
    // A longer spelling of "/". Were it decoded to that character, the save would write one byte
    // where there were two.
    QTest::newRow("UTF-8: overlong form")
        << utf8 << "\xC0\xAF"_qba << QStringList{u"\xDCC0\xDCAF"_qs} << "\xC0\xAF"_qba;
    // The three bytes would spell U+D800, which is no character. Each of them is kept as a bad
    // byte of its own.
    QTest::newRow("UTF-8: encoded surrogate")
        << utf8 << "\xED\xA0\x80"_qba << QStringList{u"\xDCED\xDCA0\xDC80"_qs}
        << "\xED\xA0\x80"_qba;
    // The four bytes would spell 0x110000, one past the last code point.
    QTest::newRow("UTF-8: above U+10FFFF")
        << utf8 << "\xF4\x90\x80\x80"_qba << QStringList{u"\xDCF4\xDC90\xDC80\xDC80"_qs}
        << "\xF4\x90\x80\x80"_qba;
    // The first two of the three bytes of the euro sign; the end of the file must not swallow
    // them.
    QTest::newRow("UTF-8: sequence cut short by the end")
        << utf8 << "ab\xE2\x82"_qba << QStringList{u"ab\xDCE2\xDC82"_qs} << "ab\xE2\x82"_qba;
    // The broken sequence ends where the break starts, so CR LF is still seen as a break, and the
    // whole euro sign after it decodes as usual.
    QTest::newRow("UTF-8: sequence cut short by a line break")
        << utf8 << "\xE2\x82\r\n\xE2\x82\xAC"_qba << QStringList{u"\xDCE2\xDC82"_qs, u"€"_qs}
        << "\xE2\x82\r\n\xE2\x82\xAC"_qba;
    QTest::newRow("UTF-8: every odd thing at once")
        << utf8
        << "\xEF\xBB\xBF\r\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9\r\n\xEF\xB7\x90\xEF\xB7\x91"
           "\xEF\xBF\xBC\0\xFF\xFE\r\n\r"_qba
        << QStringList{u"\uFEFF\r\u00A0\u2028\u2029"_qs, u"\uFDD0\uFDD1\uFFFC\0\xDCFF\xDCFE"_qs,
                       u"\r"_qs}
        << "\xEF\xBB\xBF\r\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9\r\n\xEF\xB7\x90\xEF\xB7\x91"
           "\xEF\xBF\xBC\0\xFF\xFE\r\n\r"_qba;

    QTest::newRow("windows-1251: Cyrillic")
        << cp1251 << "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0"_qba << QStringList{u"Привет, мир"_qs}
        << "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0"_qba;
    // In this page the three bytes are ordinary letters and signs and are not taken as a hint that
    // the file is UTF-8.
    QTest::newRow("windows-1251: UTF-8 byte-order mark")
        << cp1251 << "\xEF\xBB\xBFz"_qba << QStringList{u"п»їz"_qs} << "\xEF\xBB\xBFz"_qba;
    // 0x98 reads as the control character U+0098 and not as a bad byte marked by a surrogate;
    // either way it must come back as 0x98.
    QTest::newRow("windows-1251: upper half")
        << cp1251 << "\x80\x98\xA0\xB9\xFF"_qba << QStringList{u"Ђ\u0098\u00A0№я"_qs}
        << "\x80\x98\xA0\xB9\xFF"_qba;
    QTest::newRow("KOI8-R: Cyrillic")
        << "KOI8-R"_qba
        << "\xF0\xD2\xC9\xD7\xC5\xD4\r\n"_qba << QStringList{u"Привет"_qs, u""_qs}
        << "\xF0\xD2\xC9\xD7\xC5\xD4\r\n"_qba;
    QTest::newRow("ISO-8859-5: Cyrillic")
        << "ISO-8859-5"_qba
        << "\xBF\xE0\xD8\xD2\xD5\xE2"_qba << QStringList{u"Привет"_qs}
        << "\xBF\xE0\xD8\xD2\xD5\xE2"_qba;
    // The page leaves these three places empty, so the bytes are held as 0xDC00 + byte, as in
    // UTF-8.
    QTest::newRow("ISO-8859-3: bytes that are no character")
        << "ISO-8859-3"_qba
        << "\xA5\xAEx\xBE"_qba << QStringList{u"\xDCA5\xDCAEx\xDCBE"_qs} << "\xA5\xAEx\xBE"_qba;
}

void TestTextFile::loadAndSave()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, output);

    CodePage::setSystem(codePage);
    QVERIFY(writeBytes(pathOf(u"in.txt"_qs), input));
    TMemo memo;
    // The earlier text and the set flag let the checks below show that a load replaces the one and
    // clears the other.
    memo.setText(u"earlier text"_qs);
    memo.setModified(true);

    LoadTextFile(memo, pathOf(u"in.txt"_qs));
    QCOMPARE(memo.text().split(u'\n'), lines);
    QCOMPARE(memo.lineCount(), lines.size());
    QVERIFY(!memo.modified());

    // Saved under another name, so the output cannot be the untouched input.
    SaveTextFile(memo, pathOf(u"out.txt"_qs));
    QCOMPARE(readBytes(pathOf(u"out.txt"_qs)), output);
}

void TestTextFile::saveOfTypedText_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("UTF-8: anything")
        << "UTF-8"_qba << u"a€中\U0001F600"_qs << "a\xE2\x82\xAC\xE4\xB8\xAD\xF0\x9F\x98\x80"_qba;
    // The euro sign has the place 0x88 in this page. Each of the three characters it lacks becomes
    // one question mark, the one made of two units included.
    QTest::newRow("windows-1251: characters it lacks")
        << "windows-1251"_qba << u"a€中\U0001F600é"_qs << "a\x88???"_qba;
    // The breaks are typed with the Return key, and the last one is saved as well.
    QTest::newRow("windows-1251: line breaks")
        << "windows-1251"_qba << u"Я\nя\n"_qs << "\xDF\r\n\xFF\r\n"_qba;
    QTest::newRow("KOI8-R: characters it lacks") << "KOI8-R"_qba << u"Ёё€"_qs << "\xB3\xA3?"_qba;
}

void TestTextFile::saveOfTypedText()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    CodePage::setSystem(codePage);
    TMemo memo;
    memo.show();
    // Key events need an active window and a widget with the focus, and both come only some time
    // after show(), so the test waits for each.
    QVERIFY(QTest::qWaitForWindowActive(&memo));
    QTRY_VERIFY(memo.hasFocus());
    // The keys go to whichever widget has the focus, which may be a child of the memo and not the
    // memo itself.
    typeText(*QApplication::focusWidget(), text);
    SaveTextFile(memo, pathOf(u"typed.txt"_qs));
    QCOMPARE(readBytes(pathOf(u"typed.txt"_qs)), bytes);
}

void TestTextFile::conversionOfText_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // Half a character has no UTF-8 form, so U+FFFD is written for it, as the bytes EF BF BD.
    QTest::newRow("UTF-8: lone high surrogate")
        << "UTF-8"_qba << u"a\xD800z"_qs << "a\xEF\xBF\xBDz"_qba;
    // The first half finds no partner, as another high half follows; the second one and the low
    // half still make their character.
    QTest::newRow("UTF-8: high surrogate before a pair")
        << "UTF-8"_qba << u"\xD83D\xD83D\xDE00"_qs << "\xEF\xBF\xBD\xF0\x9F\x98\x80"_qba;
    // Only the low surrogates from U+DC80 to U+DCFF stand for bytes, here 0x80 and 0xFF. U+DE00 in
    // the next row lies outside that range and is written as U+FFFD.
    QTest::newRow("UTF-8: lone low surrogate of a plain byte")
        << "UTF-8"_qba << u"\xDC80\xDCFF"_qs << "\x80\xFF"_qba;
    QTest::newRow("UTF-8: stray low surrogate")
        << "UTF-8"_qba << u"\xDE00"_qs << "\xEF\xBF\xBD"_qba;
    // One question mark for the character, not one for each of its two units.
    QTest::newRow("windows-1251: pair") << "windows-1251"_qba << u"\U0001F600!"_qs << "?!"_qba;
    QTest::newRow("windows-1251: lone high surrogate")
        << "windows-1251"_qba << u"\xD800z"_qs << "?z"_qba;
    // Characters that show nothing must leave a question mark too; a converter that left them out
    // would shorten the text without a trace.
    QTest::newRow("windows-1251: default-ignorable characters")
        << "windows-1251"_qba << u"a\uFEFF\u200Bb"_qs << "a??b"_qba;
    QTest::newRow("ISO-8859-3: bytes that are no character")
        << "ISO-8859-3"_qba << u"\xDCA5\xDCAE"_qs << "\xA5\xAE"_qba;
    // Each LF becomes CR LF whatever stands before it. The first CR is text and stays in front of
    // the break, which gives two CRs in a row, and the last CR stays alone.
    QTest::newRow("CR before a line break stays")
        << "UTF-8"_qba << u"\r\n\n\r"_qs << "\r\r\n\r\n\r"_qba;
}

void TestTextFile::conversionOfText()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    CodePage::setSystem(codePage);
    TMemo memo;
    // Set as a whole and not typed, so that lone halves and CRs get into the text exactly as they
    // stand here.
    memo.setText(text);
    SaveTextFile(memo, pathOf(u"text.txt"_qs));
    QCOMPARE(readBytes(pathOf(u"text.txt"_qs)), bytes);
}

void TestTextFile::roundTripOfRandomFiles_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QByteArray>("alphabet");

    // Line-break bytes often, beside bytes that decode alone, only in pairs, or not at all.
    QTest::newRow("UTF-8") << "UTF-8"_qba
                           << "a\r\n\r\n\xD0\xBF\x80"_qba;
    QTest::newRow("windows-1251") << "windows-1251"_qba
                                  << "a\r\n\r\n\xFF\x98"_qba;
    // B4 is a letter in this page; A1 and FF are no characters and must come back as bytes.
    QTest::newRow("ARMSCII-8") << "ARMSCII-8"_qba
                               << "a\r\n\r\n\xB4\xA1\xFF"_qba;
    // A page with characters of two bytes, in which the plain letter 0x65 can also be the second
    // byte of a pair. Whether it is a character of its own depends on the byte before it.
    QTest::newRow("JOHAB") << "JOHAB"_qba
                           << "a\r\n\r\n\xD0\x65\x84\xFF"_qba;
}

// Against a simple model of the file format: a load followed by a save gives the bytes back with
// a CR put before every LF that has none, and the editor has a line for every LF and one more.
void TestTextFile::roundTripOfRandomFiles()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QByteArray, alphabet);
    constexpr int files = 300;
    constexpr int maxLength = 24;

    CodePage::setSystem(codePage);
    // A fixed seed gives the same files in each run, so a failure can be met again.
    QRandomGenerator random(12);
    // One editor takes all the files in turn, so anything kept from one load that changed the next
    // one would show.
    TMemo memo;
    for (int file = 0; file < files; ++file) {
        QByteArray input;
        QByteArray expected;
        // The upper bound of bounded() is left out of its range, so the lengths run from 0, the
        // empty file, to 24.
        const int length = random.bounded(maxLength + 1);
        for (int i = 0; i < length; ++i) {
            const char byte = alphabet.at(random.bounded(int(alphabet.size())));
            // Looks at the input before the new byte is added. For the bytes CR LF LF the first LF
            // has its CR, and the second follows an LF and gets one: the model expects CR LF CR
            // LF.
            if (byte == '\n' && !input.endsWith('\r'))
                expected += '\r';
            input += byte;
            expected += byte;
        }
        QVERIFY(writeBytes(pathOf(u"in.txt"_qs), input));
        LoadTextFile(memo, pathOf(u"in.txt"_qs));
        SaveTextFile(memo, pathOf(u"out.txt"_qs));
        const QByteArray output = readBytes(pathOf(u"out.txt"_qs));
        // The bytes are shown in hexadecimal, as most of what differs here could not be read as
        // text.
        QVERIFY2(output == expected,
                 qPrintable(u"%1 came back as %2"_qs.arg(QString::fromLatin1(input.toHex(' ')),
                                                         QString::fromLatin1(output.toHex(' ')))));
        QCOMPARE(memo.lineCount(), input.count('\n') + 1);
    }
}

void TestTextFile::typedTextAfterMarkSavesNormally()
{
    // Holds a CR that breaks no line and a byte that is no character; both must live through the
    // typing around them.
    QVERIFY(writeBytes(pathOf(u"cr.txt"_qs), "a\rb\x80"_qba));
    TMemo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowActive(&memo));
    LoadTextFile(memo, pathOf(u"cr.txt"_qs));
    // Position 2 is just behind the lone CR, so the letters typed there join the text that follows
    // it.
    memo.select(2, 2);
    QTRY_VERIFY(memo.hasFocus());
    QWidget *keys = QApplication::focusWidget();
    QTest::keyClicks(keys, u"xy"_qs);
    // The line goes on past the CR up to the bad byte, so the End key leads behind that byte, and
    // the new line starts after it.
    QTest::keyClick(keys, Qt::Key_End);
    QTest::keyClick(keys, Qt::Key_Return);
    QTest::keyClicks(keys, u"z"_qs);
    QVERIFY(memo.modified());
    SaveTextFile(memo, pathOf(u"cr.txt"_qs));
    QCOMPARE(readBytes(pathOf(u"cr.txt"_qs)), "a\rxyb\x80\r\nz"_qba);
}

void TestTextFile::lineEndingInCrKeepsItsCrThroughAnEdit()
{
    QVERIFY(writeBytes(pathOf(u"cr.txt"_qs), "a\r"_qba));
    TMemo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowActive(&memo));
    LoadTextFile(memo, pathOf(u"cr.txt"_qs));
    QWidget *keys = QApplication::focusWidget();
    QTest::keyClick(keys, Qt::Key_End);
    // The text becomes "a", CR, LF. That CR is still text and not half of the new break, so the
    // save writes it and then CR LF.
    QTest::keyClick(keys, Qt::Key_Return);
    QTest::keyClicks(keys, u"b"_qs);
    SaveTextFile(memo, pathOf(u"cr.txt"_qs));
    QCOMPARE(readBytes(pathOf(u"cr.txt"_qs)), "a\r\r\nb"_qba);
}

void TestTextFile::loadReplacesUnsavedText()
{
    QVERIFY(writeBytes(pathOf(u"new.txt"_qs), "new\r\ntext"_qba));
    TMemo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowActive(&memo));
    QTRY_VERIFY(memo.hasFocus());
    // Typing, unlike setText(), gives the editor something to undo, which the last check of this
    // test needs.
    QTest::keyClicks(QApplication::focusWidget(), u"unsaved"_qs);
    QVERIFY(memo.modified());
    LoadTextFile(memo, pathOf(u"new.txt"_qs));
    QCOMPARE(memo.text(), u"new\ntext"_qs);
    QVERIFY(!memo.modified());
    // The loaded text starts a new history: an undo must not bring back the text that was there
    // before the load.
    QVERIFY(!memo.canUndo());
}

void TestTextFile::saveLeavesEditorAsItWas()
{
    TMemo memo;
    // Here the CR is part of the text, as setText() does not take CR LF for one break. This is why
    // the file ends up with two CRs in a row.
    memo.setText(u"one\r\ntwo"_qs);
    // A save does not clear the flag; whoever calls it has to do that.
    for (const bool modified : {false, true}) {
        memo.setModified(modified);
        SaveTextFile(memo, pathOf(u"saved.txt"_qs));
        QCOMPARE(memo.text(), u"one\r\ntwo"_qs);
        QCOMPARE(memo.modified(), modified);
    }
    QCOMPARE(readBytes(pathOf(u"saved.txt"_qs)), "one\r\r\ntwo"_qba);
}

void TestTextFile::saveReplacesLongerContent()
{
    // Much longer than what is saved over it, so any rest of the old content would show behind the
    // new.
    QVERIFY(writeBytes(pathOf(u"long.txt"_qs), QByteArray(100000, 'x')));
    TMemo memo;
    memo.setText(u"short"_qs);
    SaveTextFile(memo, pathOf(u"long.txt"_qs));
    QCOMPARE(readBytes(pathOf(u"long.txt"_qs)), "short"_qba);
    // An empty text must still give a file, one of no bytes, and must not leave the old one as it
    // was.
    memo.setText(QString());
    SaveTextFile(memo, pathOf(u"long.txt"_qs));
    QCOMPARE(readBytes(pathOf(u"long.txt"_qs)), QByteArray());
    // Neither save may leave a temporary file beside the result.
    QCOMPARE(entriesOf(m_folder->path()), QStringList{u"long.txt"_qs});
}

void TestTextFile::codePageNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("used");

    QTest::newRow("UTF-8") << "UTF-8"_qba
                           << "UTF-8"_qba;
    QTest::newRow("utf8") << "utf8"_qba
                          << "UTF-8"_qba;
    // The name that the GNU C library gives for the character set of the C locale. ASCII text is
    // valid UTF-8, so UTF-8 takes its place under this name and the two that follow.
    QTest::newRow("C library's ASCII") << "ANSI_X3.4-1968"_qba
                                       << "UTF-8"_qba;
    QTest::newRow("ASCII") << "ASCII"_qba
                           << "UTF-8"_qba;
    QTest::newRow("US-ASCII") << "US-ASCII"_qba
                              << "UTF-8"_qba;
    QTest::newRow("none") << QByteArray() << "UTF-8"_qba;
    // A name that no converter knows does not fail; UTF-8 is used instead.
    QTest::newRow("no such set") << "no-such-charset"_qba
                                 << "UTF-8"_qba;
    // A known page keeps the name it was asked for by, while the spelling utf8 above is turned
    // into UTF-8.
    QTest::newRow("CP1251") << "CP1251"_qba
                            << "CP1251"_qba;
    QTest::newRow("KOI8-R") << "KOI8-R"_qba
                            << "KOI8-R"_qba;
}

void TestTextFile::codePageNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, used);
    QCOMPARE(CodePage(name).name(), used);
}

void TestTextFile::systemCodePageFollowsLocale_data()
{
    // Adds the columns for the first two values of each row; the four columns below take the rest.
    addLocaleColumns();
    QTest::addColumn<QByteArray>("codeset");
    QTest::addColumn<QByteArray>("used");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("C") << "C"_qba << QByteArray() << "ANSI_X3.4-1968"_qba
                       << "UTF-8"_qba
                       << "\xD0\xAF"_qba << u"Я"_qs;
    QTest::newRow("POSIX") << "POSIX"_qba << QByteArray() << "ANSI_X3.4-1968"_qba
                           << "UTF-8"_qba
                           << "\xD0\xAF"_qba << u"Я"_qs;
    QTest::newRow("C.UTF-8") << "C.UTF-8"_qba << QByteArray() << "UTF-8"_qba
                             << "UTF-8"_qba
                             << "\xD0\xAF"_qba << u"Я"_qs;
    QTest::newRow("ru_RU.CP1251") << "ru_RU.CP1251"_qba
                                  << "CP1251"_qba
                                  << "CP1251"_qba
                                  << "CP1251"_qba
                                  << "\xDF"_qba << u"Я"_qs;
    QTest::newRow("ru_RU.KOI8-R") << "ru_RU.KOI8-R"_qba
                                  << "KOI8-R"_qba
                                  << "KOI8-R"_qba
                                  << "KOI8-R"_qba
                                  << "\xF1"_qba << u"Я"_qs;
    // Code pages that only the C library converts.
    QTest::newRow("hy_AM.ARMSCII-8")
        << "hy_AM.ARMSCII-8"_qba
        << "ARMSCII-8"_qba
        << "ARMSCII-8"_qba
        << "ARMSCII-8"_qba
        << "\xB4\xB3\xF1\xBB\xF5 \xA1\xFF\xA4)"_qba << u"Բարեւ \xDCA1\xDCFF\xDCA4)"_qs;
    QTest::newRow("ka_GE.GEORGIAN-PS")
        << "ka_GE.GEORGIAN-PS"_qba
        << "GEORGIAN-PS"_qba
        << "GEORGIAN-PS"_qba
        << "GEORGIAN-PS"_qba
        << "\xC2\xC0\xCC\xC0\xD2\xE3\xCF\xC1\xC0"_qba << u"გამარჯობა"_qs;
    // The last byte, 0x98, has no character in this page and reads as U+DC98, so a page converted
    // by the C library marks bad bytes like the others.
    QTest::newRow("kk_KZ.RK1048") << "kk_KZ.RK1048"_qba
                                  << "RK1048"_qba
                                  << "RK1048"_qba
                                  << "RK1048"_qba
                                  << "\xD1\xBC\xEB\xE5\xEC\x98"_qba << u"Сәлем\xDC98"_qs;
    QTest::newRow("tg_TJ.KOI8-T")
        << "tg_TJ.KOI8-T"_qba
        << "KOI8-T"_qba
        << "KOI8-T"_qba
        << "KOI8-T"_qba
        << "\xF3\xC1\xCC\xCF\xCD, \x8A\xC1\xCD\xC1\xC9 \x8D\xC1\x8A\xCF\xCE\x88"_qba
        << u"Салом, ҳамаи ҷаҳон\xDC88"_qs;
    // The literal is split after FE because the "a" that follows would be read as part of the
    // escape.
    QTest::newRow("ro_RO.ISO-8859-16") << "ro_RO.ISO-8859-16"_qba
                                       << "ISO-8859-16"_qba
                                       << "ISO-8859-16"_qba
                                       << "ISO-8859-16"_qba
                                       << "Bun\xE3 ziua, \xFE"
                                          "ar\xE3 \xA4"_qba
                                       << u"Bună ziua, țară €"_qs;
    QTest::newRow("missing locale")
        << "xx_XX.NOWHERE"_qba << QByteArray() << QByteArray() << "UTF-8"_qba
        << "\xD0\xAF"_qba << u"Я"_qs;
}

// The file's bytes read as the text, and the text, typed anew, saved as the same bytes.
void TestTextFile::systemCodePageFollowsLocale()
{
    QFETCH(QByteArray, codeset);
    QFETCH(QByteArray, used);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    SCRIVLO_IN_LOCALE_OF_DATA_ROW();

    // What the C library reports and what is used are checked apart, since the two differ where
    // the locale is plain ASCII.
    QCOMPARE(CodePage::localeCodeset(), codeset);
    QCOMPARE(CodePage::system().name(), used);
    QVERIFY(writeBytes(pathOf(u"locale.txt"_qs), bytes));
    TMemo memo;
    LoadTextFile(memo, pathOf(u"locale.txt"_qs));
    QCOMPARE(memo.text(), text);
    // Puts the text in anew, so that the bytes written come from converting the characters and
    // from nothing the load may have kept.
    memo.setText(text);
    SaveTextFile(memo, pathOf(u"typed.txt"_qs));
    QCOMPARE(readBytes(pathOf(u"typed.txt"_qs)), bytes);
}

void TestTextFile::namesInTheCodePage_data()
{
    addLocaleColumns();
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");

    QTest::newRow("C.UTF-8: Cyrillic name")
        << "C.UTF-8"_qba << QByteArray() << "\xD0\x9F.txt"_qba << u"П.txt"_qs;
    QTest::newRow("C.UTF-8: Latin-1 name")
        << "C.UTF-8"_qba << QByteArray() << "caf\xE9.txt"_qba << u"caf\xDCE9.txt"_qs;
    // The bad bytes stand in the folder's name, so the whole path has to be converted and not its
    // last part alone.
    QTest::newRow("C.UTF-8: Latin-1 folder")
        << "C.UTF-8"_qba << QByteArray() << "d\xE9p\xF4t/notes.txt"_qba
        << u"d\xDCE9p\xDCF4t/notes.txt"_qs;
    QTest::newRow("ru_RU.CP1251: Cyrillic name")
        << "ru_RU.CP1251"_qba
        << "CP1251"_qba
        << "\xCF\xF0\xE8\xE2\xE5\xF2.txt"_qba << u"Привет.txt"_qs;
    QTest::newRow("ru_RU.CP1251: Cyrillic folder")
        << "ru_RU.CP1251"_qba
        << "CP1251"_qba
        << "\xCF\xE0\xEF\xEA\xE0/notes.txt"_qba << u"Папка/notes.txt"_qs;
    // The two bytes that make one letter in UTF-8 are two letters in this page, and the file opens
    // by those two.
    QTest::newRow("ru_RU.CP1251: UTF-8 name") << "ru_RU.CP1251"_qba
                                              << "CP1251"_qba
                                              << "\xD0\x9F.txt"_qba << u"Рџ.txt"_qs;
    QTest::newRow("tg_TJ.KOI8-T: a byte that is no text")
        << "tg_TJ.KOI8-T"_qba
        << "KOI8-T"_qba
        << "\xF3\xC1\xCC\xCF\xCD\x88.txt"_qba << u"Салом\xDC88.txt"_qs;
}

// A file whose name holds bytes of the locale's code page, text or not, opens by the name they
// read as, and saves under the same bytes.
void TestTextFile::namesInTheCodePage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);

    SCRIVLO_IN_LOCALE_OF_DATA_ROW();
    const QByteArray folder = QFile::encodeName(m_folder->path()) + '/';
    // The file is made by its raw bytes, so the name does not pass through the conversion that is
    // being tested.
    const FilesNamedByBytes file(folder, {bytes}, "old\r\n"_qba);
    QVERIFY(file.allMade());
    // Without a folder in the name this is -1, so the slice after it starts at 0 and takes the
    // whole name. With a folder of five bytes it is 5, and the name starts at 6.
    const qsizetype slash = bytes.lastIndexOf('/');
    TMemo memo;
    QCOMPARE(raisedBy([&] { LoadTextFile(memo, pathOf(name)); }), QString());
    QCOMPARE(memo.text(), u"old\n"_qs);
    memo.setText(u"new"_qs);
    QCOMPARE(raisedBy([&] { SaveTextFile(memo, pathOf(name)); }), QString());
    QCOMPARE(readBytesAt(folder + bytes), "new"_qba);
    // The folder must hold this one name and no other: a save that spelled the name differently
    // would have made a second file.
    QCOMPARE(namesIn(folder + bytes.left(std::max(slash, qsizetype(0)))),
             QList<QByteArray>{bytes.mid(slash + 1)});
}

void TestTextFile::namesTheCodePageLacks_data()
{
    addLocaleColumns();
    QTest::addColumn<QString>("name");

    QTest::newRow("ru_RU.CP1251: Chinese") << "ru_RU.CP1251"_qba
                                           << "CP1251"_qba << u"中.txt"_qs;
    QTest::newRow("tg_TJ.KOI8-T: Chinese") << "tg_TJ.KOI8-T"_qba
                                           << "KOI8-T"_qba << u"中.txt"_qs;
    // Half a character cannot be spelled in UTF-8.
    QTest::newRow("C.UTF-8: lone surrogate") << "C.UTF-8"_qba << QByteArray() << u"a\xD800.txt"_qs;
    // Written out as bytes, these two units would be D0 9F, which reads as one letter. The name
    // would not come back as it was given, so it counts as one that cannot be written.
    QTest::newRow("C.UTF-8: bytes that make a character")
        << "C.UTF-8"_qba << QByteArray() << u"\xDCD0\xDC9F.txt"_qs;
}

// No file could be named so: nothing is opened or made under a name that stands in for it.
void TestTextFile::namesTheCodePageLacks()
{
    QFETCH(QString, name);

    SCRIVLO_IN_LOCALE_OF_DATA_ROW();
    TMemo memo;
    memo.setText(u"kept"_qs);
    memo.setModified(true);
    // The save comes first: had it made a file under some other name, the listing at the end would
    // show it.
    QCOMPARE(raisedBy([&] { SaveTextFile(memo, pathOf(name)); }),
             u"EFCreateError: Cannot create file %1"_qs.arg(pathOf(name)));
    QCOMPARE(raisedBy([&] { LoadTextFile(memo, pathOf(name)); }),
             u"EFOpenError: Cannot open file %1"_qs.arg(pathOf(name)));
    // The failed load leaves both the text and the flag that says it is unsaved.
    QCOMPARE(memo.text(), u"kept"_qs);
    QVERIFY(memo.modified());
    QCOMPARE(namesIn(QFile::encodeName(m_folder->path())), QList<QByteArray>());
}

void TestTextFile::loadFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("raised");

    QTest::newRow("missing file") << u"missing.txt"_qs << u"EFOpenError: Cannot open file %1"_qs;
    QTest::newRow("missing folder")
        << u"nowhere/missing.txt"_qs << u"EFOpenError: Cannot open file %1"_qs;
    QTest::newRow("a folder") << u"folder"_qs << u"EFOpenError: Cannot open file %1"_qs;
    QTest::newRow("a folder with a slash")
        << u"folder/"_qs << u"EFOpenError: Cannot open file %1"_qs;
    QTest::newRow("through a file") << u"plain.txt/x"_qs << u"EFOpenError: Cannot open file %1"_qs;
    // A system call takes a name only up to its NUL, so this one would reach the existing
    // plain.txt. It must be refused instead.
    QTest::newRow("name with NUL") << u"plain.txt\0x"_qs << u"EFOpenError: Cannot open file %1"_qs;
    // The usual Linux file systems take 255 bytes at most in one name.
    QTest::newRow("too long a name")
        << QString(300, u'n') << u"EFOpenError: Cannot open file %1"_qs;
    QTest::newRow("FIFO") << u"fifo"_qs << u"EFOpenError: Cannot open file %1"_qs;
    QTest::newRow("socket") << u"socket"_qs << u"EFOpenError: Cannot open file %1"_qs;
    // Can be opened and read without any error, but its content has no end; it must be refused for
    // not being a regular file.
    QTest::newRow("endless device") << u"/dev/zero"_qs << u"EFOpenError: Cannot open file %1"_qs;
    QTest::newRow("random device") << u"/dev/urandom"_qs << u"EFOpenError: Cannot open file %1"_qs;
}

void TestTextFile::loadFailures()
{
    QFETCH(QString, name);
    QFETCH(QString, raised);

    // Each row gets the same scene and uses one entry of it.
    QVERIFY(QDir(m_folder->path()).mkdir(u"folder"_qs));
    QVERIFY(writeBytes(pathOf(u"plain.txt"_qs), "plain"_qba));
    // A FIFO without a writer: a blocking open would wait for one for good.
    QCOMPARE(mkfifo(QFile::encodeName(pathOf(u"fifo"_qs)).constData(), 0666), 0);
    QVERIFY(makeSocketFile(pathOf(u"socket"_qs)));
    TMemo memo;
    memo.setText(u"kept\r"_qs);
    memo.setModified(true);
    // The devices are named by an absolute path, which pathOf() cannot take.
    const QString path = name.startsWith(u'/') ? name : pathOf(name);
    QCOMPARE(raisedBy([&] { LoadTextFile(memo, path); }), raised.arg(path));
    // The CR at the end of the text has to be there still, so the editor must not have been given
    // even the same text in another form.
    QCOMPARE(memo.text(), u"kept\r"_qs);
    QVERIFY(memo.modified());
}

void TestTextFile::loadOfUnreadableFile()
{
    const QString path = pathOf(u"secret.txt"_qs);
    QVERIFY(writeBytes(path, "secret"_qba));
    QVERIFY(setMode(path, 0));
    TMemo memo;
    memo.setText(u"kept"_qs);
    QString raised;
    {
        // The rights are lowered only inside this block. The checks after it, and the removal of
        // the folder, run with the old ones again.
        OrdinaryUser user;
        QFile probe(path);
        // If the file could be read in spite of its mode, the test would prove nothing. The early
        // return out of the block still runs the destructor, which gives the rights back.
        QVERIFY2(!probe.open(QIODevice::ReadOnly), "the file is readable after all");
        raised = raisedBy([&] { LoadTextFile(memo, path); });
    }
    QCOMPARE(raised, u"EFOpenError: Cannot open file "_qs + path);
    QCOMPARE(memo.text(), u"kept"_qs);
}

void TestTextFile::kernelFilesOpenWithTheirContent_data()
{
    QTest::addColumn<QString>("path");

    // The kernel makes their content as they are read and cannot tell its size beforehand.
    QTest::newRow("size reported as 0") << u"/proc/cpuinfo"_qs;
    QTest::newRow("size reported as a page") << u"/sys/devices/system/cpu/online"_qs;
}

void TestTextFile::kernelFilesOpenWithTheirContent()
{
    QFETCH(QString, path);

    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        QSKIP("no such kernel file here");
    const QByteArray content = probe.readAll();
    QVERIFY(!content.isEmpty());
    // Makes sure that the row still shows its case: a load that trusted the reported size would
    // get too much or too little.
    QVERIFY(probe.size() != content.size());
    TMemo memo;
    LoadTextFile(memo, path);
    // Only the first lines of /proc/cpuinfo are the same at every read: the clock rates change.
    const QString firstLine = QString::fromUtf8(content.left(content.indexOf('\n')));
    QVERIFY2(memo.text().startsWith(firstLine + u'\n'), qPrintable(memo.text().left(200)));
    // The number of lines is compared, since the lines themselves may differ between the two
    // reads.
    QCOMPARE(memo.text().count(u'\n'), content.count('\n'));
}

// A file that keeps growing while it is opened opens as it was then, however fast it grows.
void TestTextFile::fileThatKeepsGrowing()
{
    constexpr qint64 megabyte = 1024 * 1024;
    // Were the growth read, memory would run out for the loading process long before its end.
    constexpr qint64 memoryToSpare = 512 * megabyte;
#ifdef __SANITIZE_ADDRESS__
    QSKIP("the address sanitizer ends the process when memory runs out instead of failing");
#endif

    // On a busy machine the writer may not run before the file is read: then it is read again.
    constexpr int attempts = 5;
    const QString path = pathOf(u"growing.txt"_qs);
    QByteArray content;
    QByteArray text;
    // Builds the same lines twice, with CR LF for the file and with LF for the text expected in
    // the editor, until the file's form has 32 MiB.
    for (int line = 0; content.size() < 32 * megabyte; ++line) {
        content += "line " + QByteArray::number(line) + "\r\n";
        text += "line " + QByteArray::number(line) + '\n';
    }
    bool grown = false;
    for (int attempt = 0; attempt < attempts && !grown; ++attempt) {
        // Written afresh for each attempt. The writer of the attempt before is gone by then, as
        // its object ends with each turn of the loop.
        QVERIFY(writeBytes(path, content));
        GrowingWriter writer(path);
        QVERIFY(writer.isRunning());
        // The load runs in a child because the memory limit holds for the whole process that sets
        // it and would hamper the tests that follow.
        const int outcome = exitCodeOfChild([&] {
            if (!limitMemory(memoryToSpare))
                return raisedForeign;
            TMemo memo;
            try {
                LoadTextFile(memo, path);
                // The text must be the one from before the growth. Blocks or holes added by the
                // writer would make it longer.
                return memo.text() == QLatin1StringView(text) ? succeeded : raisedOtherError;
            } catch (const EOutOfMemory &) {
                return raisedOutOfMemory;
            } catch (const Exception &) {
                return raisedOtherError;
            }
        });
        // Each attempt must succeed, whether or not the writer came to run in it.
        QCOMPARE(outcome, int(succeeded));
        // The size is taken while the writer still lives. The writer starts only after it has seen
        // a lock on the file, so a larger file means that it grew after the load had locked it.
        grown = QFileInfo(path).size() > content.size();
    }
    QVERIFY2(grown, "the writer never ran while the file was opened");
}

void TestTextFile::readFailureIsReported()
{
    // A regular file of the kernel whose first byte cannot be read: address 0 of this process.
    TMemo memo;
    memo.setText(u"kept"_qs);
    // The file opens without trouble and fails only at the first read, so the error is the one for
    // reading and not the one for opening.
    QCOMPARE(raisedBy([&] { LoadTextFile(memo, u"/proc/self/mem"_qs); }),
             u"EReadError: Stream read error"_qs);
    QCOMPARE(memo.text(), u"kept"_qs);
}

void TestTextFile::outOfMemory_data()
{
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("memoryToSpare");
    QTest::addColumn<bool>("opens");

    // The editor holds a file in little more memory than the file's own bytes.
    constexpr qint64 megabyte = 1024 * 1024;
    QTest::newRow("for the file's bytes") << 1024 * megabyte << 256 * megabyte << false;
    // The file may cost 40 MiB beyond its own 200. A second copy of the bytes would not fit, and a
    // text of two bytes for each character would need 400 MiB by itself.
    QTest::newRow("a file that fits opens") << 200 * megabyte << 240 * megabyte << true;
}

void TestTextFile::outOfMemory()
{
    QFETCH(qint64, fileSize);
    QFETCH(qint64, memoryToSpare);
    QFETCH(bool, opens);
#ifdef __SANITIZE_ADDRESS__
    QSKIP("the address sanitizer ends the process when memory runs out instead of failing");
#endif

    const QString path = pathOf(u"big.txt"_qs);
    QFile big(path);
    QVERIFY(big.open(QIODevice::WriteOnly));
    // Resizing leaves a hole that reads as NUL bytes, so even the file of 1 GiB takes next to no
    // room on the disk.
    QVERIFY(big.resize(fileSize));
    big.close();
    // Made before the fork, so that the child's limit counts only what the load takes on top of
    // it.
    TMemo memo;
    memo.setText(u"kept"_qs);

    const int outcome = exitCodeOfChild([&] {
        if (!limitMemory(memoryToSpare))
            return raisedForeign;
        try {
            LoadTextFile(memo, path);
            // NUL bytes hold no LF, so the whole file is a single line that is not empty.
            return memo.lineCount() == 1 && memo.hasTextBesidesTrailingBreak() ? succeeded
                                                                               : raisedOtherError;
        } catch (const EOutOfMemory &error) {
            // Running out of memory must leave the old text in the editor, and the message must be
            // made with what memory is left.
            return error.message() == u"Out of memory" && memo.text() == u"kept" ? raisedOutOfMemory
                                                                                 : raisedOtherError;
        } catch (const Exception &) {
            return raisedOtherError;
        }
    });
    QCOMPARE(outcome, int(opens ? succeeded : raisedOutOfMemory));
}

void TestTextFile::saveFailures_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("missing folder") << u"nowhere/new.txt"_qs;
    QTest::newRow("a folder") << u"folder"_qs;
    QTest::newRow("a folder with a slash") << u"folder/"_qs;
    QTest::newRow("through a file") << u"plain.txt/x"_qs;
    // Cut off at the NUL, the name would be that of plain.txt, whose content is checked at the
    // end.
    QTest::newRow("name with NUL") << u"plain.txt\0x"_qs;
    QTest::newRow("too long a name") << QString(300, u'n');
}

void TestTextFile::saveFailures()
{
    QFETCH(QString, name);

    QVERIFY(QDir(m_folder->path()).mkdir(u"folder"_qs));
    QVERIFY(writeBytes(pathOf(u"plain.txt"_qs), "plain"_qba));
    TMemo memo;
    memo.setText(u"new text"_qs);
    const QString path = pathOf(name);
    QCOMPARE(raisedBy([&] { SaveTextFile(memo, path); }),
             u"EFCreateError: Cannot create file "_qs + path);
    // No temporary file may be left behind, either here or in the folder that was named as the
    // target.
    QCOMPARE(entriesOf(m_folder->path()), (QStringList{u"folder"_qs, u"plain.txt"_qs}));
    QCOMPARE(entriesOf(pathOf(u"folder"_qs)), QStringList());
    QCOMPARE(readBytes(pathOf(u"plain.txt"_qs)), "plain"_qba);
}

void TestTextFile::saveOntoSpecialFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("reader");

    // Opening a FIFO to write waits for a reader, so a plain open would hang here.
    QTest::newRow("FIFO without a reader") << u"FIFO"_qs << int(FifoWithReader::none);
    // Once the reader has gone, a write to the FIFO raises SIGPIPE, which by default ends the
    // process.
    QTest::newRow("FIFO whose reader exits early") << u"FIFO"_qs << int(FifoWithReader::exitsEarly);
    QTest::newRow("FIFO whose reader reads nothing")
        << u"FIFO"_qs << int(FifoWithReader::readsNothing);
    QTest::newRow("device") << u"device"_qs << 0;
    QTest::newRow("socket") << u"socket"_qs << 0;
}

void TestTextFile::saveOntoSpecialFiles()
{
    QFETCH(QString, kind);
    QFETCH(int, reader);

    const QString path = pathOf(u"special.txt"_qs);
    const QByteArray name = QFile::encodeName(path);
    // Declared outside the branches, so that the reader lives until the test function ends.
    std::optional<FifoWithReader> fifo;
    if (kind == u"FIFO") {
        fifo.emplace(path, FifoWithReader::Reader(reader));
        QVERIFY(fifo->isMade());
    } else if (kind == u"device") {
        // The null device's numbers: a device nothing is lost to, whatever a save does with it.
        if (mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("no right to make a device here");
    } else {
        QVERIFY(makeSocketFile(path));
    }
    struct stat before {};
    QCOMPARE(lstat(name.constData(), &before), 0);
    TMemo memo;
    // More than a pipe holds, so that a write to a reader that reads nothing would wait for good.
    memo.setText(QString(1 << 20, u'x'));
    QCOMPARE(raisedBy([&] { SaveTextFile(memo, path); }),
             u"EFCreateError: Cannot create file "_qs + path);
    struct stat after {};
    QCOMPARE(lstat(name.constData(), &after), 0);
    // The same inode and the same type and mode: the special file was neither replaced by a
    // regular one nor made anew.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(entriesOf(m_folder->path()), QStringList{u"special.txt"_qs});
}

void TestTextFile::saveOfReadOnlyFile()
{
    // The folder lets anyone make files, so the file's own permission is what refuses.
    const QString folder = pathOf(u"open"_qs);
    QVERIFY(QDir(m_folder->path()).mkdir(u"open"_qs));
    QVERIFY(setMode(folder, 0777));
    const QString path = folder + u"/read-only.txt";
    QVERIFY(writeBytes(path, "old"_qba));
    // Replacing a file takes rights to the folder only, and these are given here, so a save by
    // replacement has to look at the file's own permission itself.
    QVERIFY(setMode(path, 0444));
    TMemo memo;
    memo.setText(u"new"_qs);
    QString raised;
    {
        // Root could write the file in spite of its mode.
        OrdinaryUser user;
        raised = raisedBy([&] { SaveTextFile(memo, path); });
    }
    QCOMPARE(raised, u"EFCreateError: Cannot create file "_qs + path);
    QCOMPARE(readBytes(path), "old"_qba);
    QCOMPARE(modeOf(path), mode_t(0444));
    QCOMPARE(entriesOf(folder), QStringList{u"read-only.txt"_qs});
}

void TestTextFile::saveToFullDisk_data()
{
    QTest::addColumn<bool>("fileSystemFull");
    QTest::addColumn<QString>("way");

    // The file is replaced where a new file can be made and take over the old one; it is
    // written in place where the folder refuses new files or the old file is another user's.
    for (const bool fileSystemFull : {false, true}) {
        // Four ways for each of the two kinds of full disk, eight rows in all.
        for (const char *way :
             {"replaced", "in place: folder closed", "in place: another user's file",
              "in place: file with another name"}) {
            const QByteArray name =
                QByteArray(fileSystemFull ? "full file system, " : "file-size limit, ") + way;
            QTest::newRow(name.constData()) << fileSystemFull << QString::fromLatin1(way);
        }
    }
}

void TestTextFile::saveToFullDisk()
{
    QFETCH(bool, fileSystemFull);
    QFETCH(QString, way);
    const bool anotherUsersFile = way == u"in place: another user's file";
    if ((fileSystemFull || anotherUsersFile) && geteuid() != 0)
        QSKIP("only root can mount a file system or give a file to another user");

    const QString folder = pathOf(u"disk"_qs);
    std::optional<SmallFileSystem> disk;
    if (fileSystemFull) {
        // The whole file system has 64 KiB, and the old file takes part of that.
        disk.emplace(folder, "64k");
        if (!disk->isMounted())
            QSKIP("no file system can be mounted here");
    } else {
        QVERIFY(QDir().mkpath(folder));
    }
    // Set afterwards, as the umask takes bits away from the mode of a folder when it is made.
    QVERIFY(setMode(folder, 0777));
    const QString path = folder + u"/doc.txt";
    // 1500 lines of 10 bytes make 15000 bytes, which fit well under both limits.
    QByteArray old;
    for (int line = 0; line < 1500; ++line)
        old += "old line\r\n";
    QVERIFY(writeBytes(path, old));
    QVERIFY(setMode(path, 0666));
    if (!anotherUsersFile)
        QVERIFY(giveToOrdinaryUser(path));
    // Closed only after the file is there; from now on no temporary file can be made beside it.
    if (way == u"in place: folder closed")
        QVERIFY(setMode(folder, 0555));
    const bool anotherName = way == u"in place: file with another name";
    if (anotherName)
        QVERIFY(makeHardLink(path, folder + u"/other name.txt"));
    // Lets the folder be removed afterwards. It is declared after the disk and so runs before the
    // unmounting, while the path still leads to the mounted folder.
    const auto reopen = qScopeGuard([folder] { setMode(folder, 0777); });
    TMemo memo;
    // 108001 characters, saved as 108002 bytes with the CR of the break, against a limit of 65536.
    memo.setText(QString(20000, u'x') + u'\n' + QString(88000, u'y'));

    const int outcome = exitCodeOfChild([&] {
        // Without a file system to fill, the disk is full for this process at 64 KiB a file.
        constexpr rlim_t fileSizeLimit = 64 * 1024;
        // By default a write past the limit ends the process by this signal; ignored, it lets the
        // write fail with an error, as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        const passwd *user = ordinaryUser();
        // The user is changed in the child alone, so the test process keeps its rights and nothing
        // has to be changed back.
        if ((!fileSystemFull && setrlimit(RLIMIT_FSIZE, &limit) != 0) ||
            (user && seteuid(user->pw_uid) != 0))
            return raisedForeign;
        try {
            SaveTextFile(memo, path);
            return succeeded;
        } catch (const EWriteError &error) {
            // Just the error for writing counts: one raised on creating the file would mean that
            // the save never came as far as the full disk.
            return error.message() == u"Stream write error" ? raisedWriteError : raisedOtherError;
        } catch (const Exception &) {
            return raisedOtherError;
        }
    });
    QCOMPARE(outcome, int(raisedWriteError));
    // The old content must be whole in the rows written in place as well, where the failed write
    // went to the very same file.
    QCOMPARE(readBytes(path), old);
    const QStringList names =
        anotherName ? QStringList{u"doc.txt"_qs, u"other name.txt"_qs} : QStringList{u"doc.txt"_qs};
    QCOMPARE(entriesOf(folder), names);
}

namespace {

// Saves the file in another process that is killed half-way, for real: the file-size limit ends
// it by its signal. False where it was not.
bool killSaveHalfWay(const QString &path)
{
    TMemo memo;
    memo.setText(QString(100000, u'n'));
    const pid_t child = fork();
    if (child == 0) {
        // The default action is set expressly, as an ignored signal would stay ignored across the
        // fork and the write would fail instead.
        signal(SIGXFSZ, SIG_DFL);
        // The text takes 100000 bytes, so the process ends once 4096 of them are in a file.
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) == 0)
            SaveTextFile(memo, path);
        // Reached when the limit could not be set or the save got through; a child that leaves by
        // itself makes the result false.
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGXFSZ;
}

} // namespace

// Returns the name of what a save killed half-way left in the folder.
QString TestTextFile::leftoverOfKilledSave(const QString &path)
{
    // The leftover is found as the one name that is there after the save and was not there before.
    // Several new names, or none, give an empty string, which the callers check.
    const QStringList before = entriesOf(QFileInfo(path).path());
    if (!killSaveHalfWay(path))
        return QString();
    QStringList left = entriesOf(QFileInfo(path).path());
    for (const QString &name : before)
        left.removeOne(name);
    return left.size() == 1 ? left.front() : QString();
}

void TestTextFile::saveRemovesLeftoversOfKilledSaves()
{
    const QString path = pathOf(u"doc.txt"_qs);
    QVERIFY(writeBytes(path, "old"_qba));
    const QString leftover = leftoverOfKilledSave(path);
    QVERIFY(!leftover.isEmpty());
    // The killed save had not touched the file itself.
    QCOMPARE(readBytes(path), "old"_qba);
    // Only where the file system holds the mark of a temporary file can a leftover be told.
    const bool marked =
        setxattr(QFile::encodeName(path).constData(), "user.scrivlo-test", "", 0, 0) == 0;

    // Names that are not this file's leftovers.
    const QStringList others{u".doc.txt.scrivlo-Busy01"_qs,   u".doc.txt.scrivlo-abc"_qs,
                             u".doc.txt.scrivlo-abcdefg"_qs,  u".doc.txt.scrivlo-abc-12"_qs,
                             u".doc.txt.AbC123"_qs,           u".doc.txt~.scrivlo-AbC123"_qs,
                             u".other.txt.scrivlo-AbC123"_qs, u"doc.txt.scrivlo-AbC123"_qs};
    for (const QString &name : others)
        QVERIFY(writeBytes(pathOf(name), "other"_qba));
    TMemo memo;
    memo.setText(u"new"_qs);
    QStringList expected = others;
    expected << u"doc.txt"_qs << leftover;
    expected.sort();
    {
        // The file of a save that is still running.
        LockHolder running(pathOf(leftover), LOCK_EX | LOCK_NB);
        // The lock stands for a running save: while it is held, the leftover must stay, and the
        // new save must succeed beside it.
        QVERIFY(running.isLocked());
        SaveTextFile(memo, path);
        QCOMPARE(readBytes(path), "new"_qba);
        QCOMPARE(entriesOf(m_folder->path()), expected);
    }
    // The lock is gone, so now the same leftover counts as abandoned and is removed by the next
    // save to the same file.
    SaveTextFile(memo, path);
    // Without the mark a leftover cannot be told from a person's file, and it stays.
    if (marked)
        expected.removeOne(leftover);
    QCOMPARE(entriesOf(m_folder->path()), expected);
    for (const QString &name : others)
        QCOMPARE(readBytes(pathOf(name)), "other"_qba);
    // The saved file came from a marked temporary file, and the mark must not stay on it: a later
    // save could take the document for a leftover.
    QCOMPARE(attributeOf(path, "user.scrivlo.temporary"), "<none>"_qba);
}

void TestTextFile::temporaryNameKeepsWholeCharacters_data()
{
    addLocaleColumns();
    // The file's name: a character's bytes, so many times over.
    QTest::addColumn<QByteArray>("character");
    QTest::addColumn<int>("count");
    // The bytes of the name that the temporary file's name holds, which is as long as a name can
    // be.
    QTest::addColumn<int>("kept");

    // A name may have 255 bytes. The dot takes one, ".scrivlo-" nine and the digits at the end 16,
    // which leaves 229. With letters of two bytes that would cut one in half, so 228 are kept.
    QTest::newRow("C.UTF-8: Я") << "C.UTF-8"_qba << QByteArray() << "\xD0\xAF"_qba << 120 << 228;
    // In UTF-8 this byte is no character, so each one stands alone and all 229 places can be used.
    QTest::newRow("C.UTF-8: Latin-1") << "C.UTF-8"_qba << QByteArray() << "\xE9"_qba << 240 << 229;
    QTest::newRow("ru_RU.CP1251: ё") << "ru_RU.CP1251"_qba
                                     << "CP1251"_qba
                                     << "\xB8"_qba << 240 << 229;
    QTest::newRow("zh_CN.GBK: 中") << "zh_CN.GBK"_qba
                                   << "GBK"_qba
                                   << "\xD6\xD0"_qba << 120 << 228;
}

// The temporary file of a long name holds as much of it as fits, cut between two characters of
// the locale's code page, so that a person who finds it left by a killed save reads whose it is.
void TestTextFile::temporaryNameKeepsWholeCharacters()
{
    QFETCH(QByteArray, character);
    QFETCH(int, count);
    QFETCH(int, kept);

    SCRIVLO_IN_LOCALE_OF_DATA_ROW();
    const QByteArray folder = QFile::encodeName(m_folder->path()) + '/';
    const QByteArray name = character.repeated(count);
    QVERIFY(killSaveHalfWay(pathOf(CodePage::system().decode(name))));
    // The folder held nothing before, so whatever is listed now was left by the killed save.
    const QList<QByteArray> left = namesIn(folder);
    // Qt's own removal of the folder cannot name what it holds.
    const auto remove = qScopeGuard([&] {
        for (const QByteArray &leftover : left)
            unlink(QByteArray(folder + leftover).constData());
    });
    QCOMPARE(left.size(), 1);
    const QByteArray prefix = '.' + name.left(kept) + ".scrivlo-";
    QVERIFY2(left.front().startsWith(prefix), left.front().toHex(' ').constData());
    // Sixteen digits follow the last dash, so the whole name has 254 or 255 bytes.
    QCOMPARE(left.front().size(), prefix.size() + 16);
}

void TestTextFile::leftoverLookAlikesStay_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("mark");

    // Names a person may give files, of the form that the program's temporary names had once.
    QTest::newRow("a person's backup") << u".doc.txt.scrivlo-backup"_qs << QByteArray();
    QTest::newRow("a person's draft") << u".doc.txt.scrivlo-Draft1"_qs << QByteArray();
    QTest::newRow("six digits") << u".doc.txt.scrivlo-123456"_qs << QByteArray();
    // Of the form of a temporary name, where the check or the mark is not right.
    QTest::newRow("sixteen digits, marked")
        << u".doc.txt.scrivlo-0123456789abcdef"_qs << "0123456789abcdef"_qba;
    // The words in angle brackets are put in place of names and marks that are known only once a
    // real leftover has been made.
    QTest::newRow("a leftover's name, without its mark") << u"<leftover>"_qs << QByteArray();
    QTest::newRow("a leftover's name, with another mark")
        << u"<leftover>"_qs << "<another leftover>"_qba;
    QTest::newRow("a leftover's mark, one digit changed in the name")
        << u"<leftover changed>"_qs << "<leftover>"_qba;
}

// Files that look like leftovers of a killed save in every part but are not this program's stay
// as they are, whatever a save finds.
void TestTextFile::leftoverLookAlikesStay()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, mark);

    const QString path = pathOf(u"doc.txt"_qs);
    QVERIFY(writeBytes(path, "old"_qba));
    // Real leftovers, taken away again, give the forms of names and marks.
    const QString leftover = leftoverOfKilledSave(path);
    QVERIFY(!leftover.isEmpty());
    // Read before the file is removed, as the attribute goes with it.
    const QByteArray leftoverMark = attributeOf(pathOf(leftover), "user.scrivlo.temporary");
    QVERIFY(QFile::remove(pathOf(leftover)));
    // A second killed save gives a mark that belongs to another name. The first leftover is away
    // by then, so this one is again the single new entry.
    const QString anotherLeftover = leftoverOfKilledSave(path);
    QVERIFY(!anotherLeftover.isEmpty());
    const QByteArray anotherMark = attributeOf(pathOf(anotherLeftover), "user.scrivlo.temporary");
    QVERIFY(QFile::remove(pathOf(anotherLeftover)));
    QString changed = leftover;
    // A last digit 0 becomes 1 and any other becomes 0, so the name always differs from the real
    // one in exactly one place.
    changed.back() = changed.back() == u'0' ? u'1' : u'0';
    name.replace(u"<leftover changed>"_qs, changed).replace(u"<leftover>"_qs, leftover);
    if (mark == "<leftover>")
        mark = leftoverMark;
    else if (mark == "<another leftover>")
        mark = anotherMark;

    QVERIFY(writeBytes(pathOf(name), "a person's"_qba));
    // A row without a mark leaves the file plain. Where the file system holds no attributes, this
    // call fails and the row is skipped.
    if (!mark.isEmpty() &&
        setxattr(QFile::encodeName(pathOf(name)).constData(), "user.scrivlo.temporary",
                 mark.constData(), std::size_t(mark.size()), 0) != 0)
        QSKIP("the file system holds no mark of a temporary file");
    TMemo memo;
    memo.setText(u"new"_qs);
    SaveTextFile(memo, path);
    QCOMPARE(readBytes(path), "new"_qba);
    // The name starts with a dot, so it comes before doc.txt in the sorted listing.
    QCOMPARE(entriesOf(m_folder->path()), (QStringList{name, u"doc.txt"_qs}));
    QCOMPARE(readBytes(pathOf(name)), "a person's"_qba);
}

void TestTextFile::lockedByAnotherProcess_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<int>("lock");
    QTest::addColumn<QString>("raised");

    QTest::newRow("load while another saves")
        << false << int(LOCK_EX) << u"EFOpenError: Cannot open file %1"_qs;
    // Two readers may share the file, while the row before shows that a load does not get in
    // beside an exclusive lock.
    QTest::newRow("load while another loads") << false << int(LOCK_SH) << QString();
    // Even a reader's shared lock keeps a save out, so a save needs the file to itself.
    QTest::newRow("save while another loads")
        << true << int(LOCK_SH) << u"EFCreateError: Cannot create file %1"_qs;
    QTest::newRow("save while another saves")
        << true << int(LOCK_EX) << u"EFCreateError: Cannot create file %1"_qs;
}

void TestTextFile::lockedByAnotherProcess()
{
    QFETCH(bool, saving);
    QFETCH(int, lock);
    QFETCH(QString, raised);

    const QString path = pathOf(u"shared.txt"_qs);
    QVERIFY(writeBytes(path, "shared"_qba));
    TMemo memo;
    memo.setText(u"mine"_qs);
    {
        LockHolder other(path, lock | LOCK_NB);
        // Without the lock in place a load or save that went through would prove nothing.
        QVERIFY(other.isLocked());
        const QString got = raisedBy([&] {
            if (saving)
                SaveTextFile(memo, path);
            else
                LoadTextFile(memo, path);
        });
        // An empty string has no place for the path, and arg() would warn about that, so it is
        // compared as it is.
        QCOMPARE(got, raised.isEmpty() ? raised : raised.arg(path));
    }
    QCOMPARE(memo.text(), raised.isEmpty() ? u"shared"_qs : u"mine"_qs);
    QCOMPARE(readBytes(path), "shared"_qba);
    // A save that was refused must not leave a temporary file either.
    QCOMPARE(entriesOf(m_folder->path()), QStringList{u"shared.txt"_qs});
    // Once the other has let go, the file is ours.
    SaveTextFile(memo, path);
    LoadTextFile(memo, path);
}

void TestTextFile::saveReplacesFileAtOnce()
{
    const QString path = pathOf(u"atomic.txt"_qs);
    QVERIFY(writeBytes(path, "old content"_qba));
    // Opened before the save, this descriptor stays with the old file, whatever file the name
    // leads to later.
    QFile reader(path);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    TMemo memo;
    memo.setText(u"new"_qs);
    SaveTextFile(memo, path);
    // One who had the old file open still reads it whole: it was replaced, not overwritten.
    QCOMPARE(reader.readAll(), "old content"_qba);
    QCOMPARE(readBytes(path), "new"_qba);
    QCOMPARE(entriesOf(m_folder->path()), QStringList{u"atomic.txt"_qs});
}

void TestTextFile::saveThroughSymlink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("pointsTo");
    QTest::addColumn<QString>("target");

    QTest::newRow("relative link") << u"link.txt"_qs << u"real.txt"_qs << u"real.txt"_qs;
    QTest::newRow("link into a folder")
        << u"link.txt"_qs << u"sub/real.txt"_qs << u"sub/real.txt"_qs;
    // A relative link is read from the folder that holds it and not from the current one:
    // ../real.txt in sub leads to the file above it.
    QTest::newRow("link out of a folder")
        << u"sub/link.txt"_qs << u"../real.txt"_qs << u"real.txt"_qs;
    QTest::newRow("absolute link")
        << u"link.txt"_qs << u"<folder>/sub/real.txt"_qs << u"sub/real.txt"_qs;
    // link.txt leads to sub/link2.txt, and that one to ../real.txt, read from sub, so the file in
    // the top folder is written.
    QTest::newRow("chain of links") << u"link.txt"_qs << u"sub/link2.txt"_qs << u"real.txt"_qs;
    // The target is not there yet, and the save makes it where the link points.
    QTest::newRow("dangling link") << u"link.txt"_qs << u"sub/new.txt"_qs << u"sub/new.txt"_qs;
}

void TestTextFile::saveThroughSymlink()
{
    QFETCH(QString, link);
    QFETCH(QString, pointsTo);
    QFETCH(QString, target);

    QVERIFY(QDir(m_folder->path()).mkdir(u"sub"_qs));
    QVERIFY(writeBytes(pathOf(u"real.txt"_qs), "old"_qba));
    QVERIFY(writeBytes(pathOf(u"sub/real.txt"_qs), "old"_qba));
    QVERIFY(QFile::link(u"../real.txt"_qs, pathOf(u"sub/link2.txt"_qs)));
    pointsTo.replace(u"<folder>"_qs, m_folder->path());
    QVERIFY(QFile::link(pointsTo, pathOf(link)));
    const QString linkTarget = QFile::symLinkTarget(pathOf(link));

    TMemo memo;
    memo.setText(u"new"_qs);
    SaveTextFile(memo, pathOf(link));
    // Replacing the file by its given name would put a regular file in the link's place; the
    // target must be replaced instead.
    QVERIFY(QFileInfo(pathOf(link)).isSymLink());
    QCOMPARE(QFile::symLinkTarget(pathOf(link)), linkTarget);
    QCOMPARE(readBytes(pathOf(target)), "new"_qba);
    // Of the two files already there, the one that the link does not lead to keeps its content.
    for (const QString &other : {u"real.txt"_qs, u"sub/real.txt"_qs}) {
        if (other != target)
            QCOMPARE(readBytes(pathOf(other)), "old"_qba);
    }
    LoadTextFile(memo, pathOf(link));
    QCOMPARE(memo.text(), u"new"_qs);
}

void TestTextFile::linksTheKernelRefusesToFollow_data()
{
    QTest::addColumn<bool>("protection");
    QTest::addColumn<bool>("byOrdinaryUser");
    QTest::addColumn<QString>("linkOwner");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("followed");

    const QString another = u"another user"_qs;
    const QString saver = u"the saver"_qs;
    const QString folderOwner = u"the folder's owner"_qs;
    // In a sticky folder that anyone may write, the protection lets a link be followed only by its
    // owner, or by anyone if the folder's owner also owns the link. Root is no exception, so the
    // first row expects a refusal for root too. The shared folder belongs to root here.
    for (const bool exists : {true, false}) {
        const QByteArray target = exists ? ", existing target" : ", dangling";
        auto row = [&target](const char *name) {
            return &QTest::newRow(QByteArray(QByteArray(name) + target).constData());
        };
        *row("protected: root, another user's link") << true << false << another << exists << false;
        *row("protected: ordinary user, another user's link")
            << true << true << another << exists << false;
        *row("protected: ordinary user, own link") << true << true << saver << exists << true;
        *row("protected: ordinary user, the folder owner's link")
            << true << true << folderOwner << exists << true;
        *row("unprotected: root, another user's link")
            << false << false << another << exists << true;
        *row("unprotected: ordinary user, another user's link")
            << false << true << another << exists << true;
    }
}

// A link in a folder that anyone may write, pointing at a file of the saver's that the saver may
// write or make: the save follows it exactly where the shell's redirection does for that user,
// and where not, it neither writes nor makes anything, and nothing opens through it.
void TestTextFile::linksTheKernelRefusesToFollow()
{
    QFETCH(bool, protection);
    QFETCH(bool, byOrdinaryUser);
    QFETCH(QString, linkOwner);
    QFETCH(bool, targetExists);
    QFETCH(bool, followed);
    // Neither the ordinary user the tests act as nor the administrator.
    constexpr uid_t anotherUser = 65533;
    if (geteuid() != 0)
        QSKIP("only root can set the kernel's protection of links and give links away");
    LinkProtection setting(protection);
    if (!setting.isSet())
        QSKIP("the kernel's protection of links cannot be set here");
    const passwd *user = ordinaryUser();
    QVERIFY(user);
    // Takes the number that files must belong to; the rights themselves are taken later, around
    // the calls.
    const uid_t saver = byOrdinaryUser ? user->pw_uid : 0;
    const uid_t owner = linkOwner == u"another user" ? anotherUser
                        : linkOwner == u"the saver"  ? saver
                                                     : 0;

    // The shell and the program each get a scene of their own: a folder of the saver's with the
    // file, and a shared folder with the link.
    const auto makeScene = [&](const QString &name) {
        // Built as root from start to end; the owners are given away piece by piece, and any step
        // that fails makes the result empty.
        const QString scene = pathOf(name);
        const QString folder = scene + u"/mine";
        const QString shared = scene + u"/shared";
        const QString link = shared + u"/notes.txt";
        const QString file = folder + (targetExists ? u"/secret.txt" : u"/new.txt");
        // The saver's folder is closed to all others, and the shared one is open to anyone with
        // the sticky bit set, which is the case the protection is made for. lchown() changes the
        // owner of the link itself, where chown() would change that of its target.
        const bool made = QDir().mkpath(folder) && QDir().mkpath(shared) && setMode(scene, 0755) &&
                          setMode(folder, 0700) && setMode(shared, 01777) &&
                          chown(QFile::encodeName(folder).constData(), saver, gid_t(-1)) == 0 &&
                          (!targetExists ||
                           (writeBytes(file, "secret"_qba) &&
                            chown(QFile::encodeName(file).constData(), saver, gid_t(-1)) == 0)) &&
                          QFile::link(file, link) &&
                          lchown(QFile::encodeName(link).constData(), owner, gid_t(-1)) == 0;
        return made ? link : QString();
    };
    const QString shellLink = makeScene(u"shell"_qs);
    const QString link = makeScene(u"program"_qs);
    QVERIFY(!shellLink.isEmpty() && !link.isEmpty());
    const QString file = QFile::symLinkTarget(link);

    // Checks the row against the kernel before the program is tried. The shell writes its own text
    // into the file, so it needs a scene of its own.
    QCOMPARE(shellWrites(shellLink, saver, user->pw_gid), followed);
    TMemo memo;
    memo.setText(u"new"_qs);
    QString saveRaised;
    QString openRaised;
    {
        std::optional<OrdinaryUser> ordinary;
        if (byOrdinaryUser)
            ordinary.emplace();
        saveRaised = raisedBy([&] { SaveTextFile(memo, link); });
        // Another text, so that a load that goes through can be told from one that is refused.
        memo.setText(u"kept"_qs);
        openRaised = raisedBy([&] { LoadTextFile(memo, link); });
    }
    QCOMPARE(saveRaised, followed ? QString() : u"EFCreateError: Cannot create file "_qs + link);
    QCOMPARE(openRaised, followed ? QString() : u"EFOpenError: Cannot open file "_qs + link);
    QCOMPARE(memo.text(), followed ? u"new"_qs : u"kept"_qs);
    // For a target that was never made, readBytes() gives this text in place of content.
    QCOMPARE(readBytes(file), followed       ? "new"_qba
                              : targetExists ? "secret"_qba
                                             : "<unreadable>"_qba);
    QCOMPARE(QFileInfo::exists(file), followed || targetExists);
    QVERIFY(QFileInfo(link).isSymLink());
    // A refused save must not leave a temporary file in the shared folder, and the other one must
    // not do so either.
    QCOMPARE(entriesOf(QFileInfo(link).path()), QStringList{u"notes.txt"_qs});
    QCOMPARE(entriesOf(QFileInfo(file).path()),
             QFileInfo::exists(file) ? QStringList{QFileInfo(file).fileName()} : QStringList());
}

void TestTextFile::saveKeepsPermissions_data()
{
    QTest::addColumn<int>("mode");

    QTest::newRow("owner only") << 0600;
    QTest::newRow("group reads") << 0640;
    QTest::newRow("others write") << 0666;
    QTest::newRow("executable") << 0755;
    QTest::newRow("set-group-ID") << 02775;
    QTest::newRow("set-user-ID") << 04755;
}

void TestTextFile::saveKeepsPermissions()
{
    QFETCH(int, mode);

    // Saved by an ordinary user, for whom the kernel clears the set-ID bits on a write.
    const QString folder = pathOf(u"open"_qs);
    QVERIFY(QDir(m_folder->path()).mkdir(u"open"_qs));
    QVERIFY(setMode(folder, 0777));
    const QString path = folder + u"/mode.txt";
    QVERIFY(writeBytes(path, "old"_qba));
    // The owner comes before the mode, since a change of owner can clear the set-ID bits.
    QVERIFY(giveToOrdinaryUser(path));
    QVERIFY(setMode(path, mode_t(mode)));
    const ino_t before = inodeOf(path);
    TMemo memo;
    memo.setText(u"new"_qs);
    {
        OrdinaryUser user;
        SaveTextFile(memo, path);
    }
    QCOMPARE(readBytes(path), "new"_qba);
    QCOMPARE(modeOf(path), mode_t(mode));
    // A new inode shows that the file was replaced, so its mode was put on the new file and did
    // not just survive on the old one.
    QVERIFY(inodeOf(path) != before);
}

void TestTextFile::newFileFollowsUmask()
{
    // New files are asked for with 0666; without the bits of 027 that leaves 0640.
    const mode_t old = umask(027);
    // The umask belongs to the whole process and would reach the tests that follow.
    const auto restore = qScopeGuard([old] { umask(old); });
    TMemo memo;
    memo.setText(u"new"_qs);
    SaveTextFile(memo, pathOf(u"fresh.txt"_qs));
    QCOMPARE(modeOf(pathOf(u"fresh.txt"_qs)), mode_t(0640));
}

void TestTextFile::permissionsWhileWritten_data()
{
    QTest::addColumn<int>("oldMode");
    QTest::addColumn<int>("umaskBits");
    QTest::addColumn<bool>("defaultList");

    // Stands for a row without an old file; real modes are 0 or more.
    constexpr int newFile = -1;
    QTest::newRow("owner only") << 0600 << 022 << false;
    QTest::newRow("group reads") << 0640 << 022 << false;
    QTest::newRow("others write") << 0666 << 022 << false;
    QTest::newRow("executable") << 0755 << 022 << false;
    QTest::newRow("set-user-ID") << 04755 << 022 << false;
    // Root can still write such a file, while the temporary one must not be readable or writable
    // beyond 0400.
    QTest::newRow("closed to its owner too") << 0400 << 022 << false;
    QTest::newRow("new file") << newFile << 022 << false;
    QTest::newRow("new file, umask of the owner only") << newFile << 077 << false;
    QTest::newRow("new file, no umask") << newFile << 0 << false;
    QTest::newRow("new file, folder's default access list") << newFile << 077 << true;
    QTest::newRow("file without an access list, folder's default list") << 0640 << 022 << true;
}

// While it is written, the temporary file is no more open than the file it replaces nor than the
// file it becomes; then it has that file's permissions, or those of a file made as any program
// makes one.
void TestTextFile::permissionsWhileWritten()
{
    QFETCH(int, oldMode);
    QFETCH(int, umaskBits);
    QFETCH(bool, defaultList);
    if (oldMode == 0400 && geteuid() != 0)
        QSKIP("only root may write a file closed to its owner");

    const mode_t oldUmask = umask(mode_t(umaskBits));
    const auto restoreUmask = qScopeGuard([oldUmask] { umask(oldUmask); });
    const QString folder = pathOf(u"place"_qs);
    QVERIFY(QDir(m_folder->path()).mkdir(u"place"_qs));
    const QString path = folder + u"/doc.txt";
    if (oldMode >= 0) {
        QVERIFY(writeBytes(path, "old"_qba));
        QVERIFY(setMode(path, mode_t(oldMode)));
    }
    // The list goes on the folder after the old file was made, so that file has none of its own.
    // Its replacement is made under the list and must still end up without one.
    if (defaultList) {
        // Version 2; the owner all, user 65533 reads and writes, the group reads and enters, the
        // mask all, others read.
        const QByteArray list = QByteArray::fromHex("02000000"
                                                    "01000700ffffffff"
                                                    "02000600fdff0000"
                                                    "04000500ffffffff"
                                                    "10000700ffffffff"
                                                    "20000400ffffffff");
        if (setxattr(QFile::encodeName(folder).constData(), "system.posix_acl_default",
                     list.constData(), std::size_t(list.size()), 0) != 0)
            QSKIP("the file system holds no access control lists");
    }
    // What a file made here by any program gets.
    const QString reference = folder + u"/reference";
    const int made = ::open(QFile::encodeName(reference).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    QVERIFY(made >= 0);
    ::close(made);
    // An old file passes on its own mode and list; a new one takes those of the reference, which
    // already contain the effect of the umask or of the folder's default list.
    const mode_t finalMode = oldMode >= 0 ? mode_t(oldMode) : modeOf(reference);
    const QByteArray finalList = oldMode >= 0 ? attributeOf(path, "system.posix_acl_access")
                                              : attributeOf(reference, "system.posix_acl_access");
    // Out of the way before the save, so that the temporary file is the only other name in the
    // folder.
    QVERIFY(QFile::remove(reference));

    QStringList temporaryModes;
    writeFileContent(
        path, [] { return qint64(3); },
        [&](const FileBytesSink &sink) {
            // The content is asked for while the temporary file exists, so its mode can be looked
            // at from here, before the first byte is handed over.
            for (const QString &name : entriesOf(folder)) {
                if (name != u"doc.txt")
                    temporaryModes << QString::number(modeOf(folder + u'/' + name), 8);
            }
            sink("new"_qba);
        });
    // Exactly one: none would mean that the file was written in place, and then the checks below
    // would say nothing.
    QCOMPARE(temporaryModes.size(), 1);
    const mode_t whileWritten = temporaryModes.front().toUInt(nullptr, 8);
    // Nothing for the group, whose bits are the access list's mask, or for others.
    QCOMPARE(whileWritten & 077, mode_t(0));
    // No bit may be set that the finished file lacks. For an old mode of 0400 this forbids even
    // the owner's right to write.
    QCOMPARE(whileWritten & ~finalMode, mode_t(0));
    QCOMPARE(readBytes(path), "new"_qba);
    // Compared as octal text, so that a failure shows the modes in the usual form.
    QCOMPARE(QString::number(modeOf(path), 8), QString::number(finalMode, 8));
    QCOMPARE(attributeOf(path, "system.posix_acl_access").toHex(), finalList.toHex());
}

void TestTextFile::privateFileIsNotShownToAWatcher_data()
{
    QTest::addColumn<bool>("byOrdinaryUser");

    QTest::newRow("saved by the administrator") << false;
    QTest::newRow("saved by an ordinary user") << true;
}

// Another user who opens every new file of the folder at once never gets one holding the new
// content of a file that only its owner may read.
void TestTextFile::privateFileIsNotShownToAWatcher()
{
    QFETCH(bool, byOrdinaryUser);
    constexpr int saves = 100;
    // Neither the ordinary user the tests act as nor the administrator.
    constexpr uid_t watchingUser = 65533;
    if (geteuid() != 0)
        QSKIP("only root can watch as another user");

    // Under this umask a temporary file made with the usual mode would be readable by all, and the
    // watcher could open it.
    const mode_t oldUmask = umask(022);
    const auto restoreUmask = qScopeGuard([oldUmask] { umask(oldUmask); });
    const QString folder = pathOf(u"watched"_qs);
    QVERIFY(QDir(m_folder->path()).mkdir(u"watched"_qs));
    const QString path = folder + u"/private.txt";
    QVERIFY(writeBytes(path, "old"_qba));
    QVERIFY(setMode(path, 0600));
    if (byOrdinaryUser) {
        // The ordinary user needs the folder to make files in it and the file to replace it.
        QVERIFY(giveToOrdinaryUser(folder));
        QVERIFY(giveToOrdinaryUser(path));
    }
    TMemo memo;
    memo.setText(u"secret"_qs);
    // Started before the first save and while the process is still root, as the watcher has to
    // change its user.
    FolderWatcher watcher(folder, watchingUser);
    QVERIFY(watcher.isWatching());
    {
        std::optional<OrdinaryUser> user;
        if (byOrdinaryUser)
            user.emplace();
        for (int save = 0; save < saves; ++save)
            SaveTextFile(memo, path);
    }
    const FolderWatcher::Seen seen = watcher.stop();
    // One new file for each save shows that the watcher saw them all; without this, the 0 below
    // could come from files it never noticed.
    QCOMPARE(seen.made, saves);
    QCOMPARE(seen.opened, 0);
    QCOMPARE(readBytes(path), "secret"_qba);
    QCOMPARE(modeOf(path), mode_t(0600));
}

void TestTextFile::saveKeepsOwner()
{
    if (geteuid() != 0)
        QSKIP("only root can give a file to another user");
    const passwd *nobody = getpwnam("nobody");
    QVERIFY(nobody);
    const QString path = pathOf(u"theirs.txt"_qs);
    QVERIFY(writeBytes(path, "old"_qba));
    // The owner and the group both change here, unlike in giveToOrdinaryUser(), since both are
    // checked after the save.
    QCOMPARE(chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    TMemo memo;
    memo.setText(u"new"_qs);
    SaveTextFile(memo, path);
    QCOMPARE(readBytes(path), "new"_qba);
    const QFileInfo info(path);
    QCOMPARE(info.ownerId(), nobody->pw_uid);
    QCOMPARE(info.groupId(), nobody->pw_gid);
}

void TestTextFile::saveWritesInPlaceWhereNoTemporaryFileCanBeMade()
{
    // A folder in which no file can be made, holding a file that anyone may write.
    const QString folder = pathOf(u"closed"_qs);
    QVERIFY(QDir(m_folder->path()).mkdir(u"closed"_qs));
    const QString path = folder + u"/writable.txt";
    QVERIFY(writeBytes(path, "old and longer"_qba));
    QVERIFY(setMode(path, 0666));
    // Closed after the file was made. The file itself stays open to anyone, so writing in place is
    // the one way left.
    QVERIFY(setMode(folder, 0555));
    const auto reopen = qScopeGuard([folder] { setMode(folder, 0755); });
    TMemo memo;
    memo.setText(u"new\nlines"_qs);
    QString raisedForExisting;
    QString raisedForNew;
    {
        OrdinaryUser user;
        raisedForExisting = raisedBy([&] { SaveTextFile(memo, path); });
        // Writing in place needs a file that is already there; a new one cannot be made in this
        // folder, so the save is refused.
        raisedForNew = raisedBy([&] { SaveTextFile(memo, folder + u"/new.txt"); });
    }
    QCOMPARE(raisedForExisting, QString());
    // The new content has 10 bytes and the old one 14, so the file also has to be cut to its new
    // length.
    QCOMPARE(readBytes(path), "new\r\nlines"_qba);
    QCOMPARE(raisedForNew, u"EFCreateError: Cannot create file "_qs + folder + u"/new.txt");
    QCOMPARE(entriesOf(folder), QStringList{u"writable.txt"_qs});
}

void TestTextFile::saveKeepsHardLinks_data()
{
    QTest::addColumn<QStringList>("otherNames");
    QTest::addColumn<bool>("byOrdinaryUser");

    QTest::newRow("another name in the folder") << QStringList{u"b.txt"_qs} << false;
    QTest::newRow("a name in another folder") << QStringList{u"elsewhere/a.txt"_qs} << false;
    QTest::newRow("two other names") << QStringList{u"b.txt"_qs, u"elsewhere/c.txt"_qs} << false;
    QTest::newRow("saved by an ordinary user") << QStringList{u"b.txt"_qs} << true;
}

// A file with more than one name is one file: a save through any of its names changes it under
// all of them, as it is written in place.
void TestTextFile::saveKeepsHardLinks()
{
    QFETCH(QStringList, otherNames);
    QFETCH(bool, byOrdinaryUser);

    const QString folder = pathOf(u"place"_qs);
    QVERIFY(QDir().mkpath(folder + u"/elsewhere"));
    QVERIFY(setMode(folder, 0777));
    QVERIFY(setMode(folder + u"/elsewhere", 0777));
    const QString path = folder + u"/a.txt";
    QVERIFY(writeBytes(path, "old and longer"_qba));
    QVERIFY(giveToOrdinaryUser(path));
    // After the change of owner, like in saveKeepsPermissions().
    QVERIFY(setMode(path, 0640));
    for (const QString &name : otherNames)
        QVERIFY(makeHardLink(path, folder + u'/' + name));
    const ino_t before = inodeOf(path);
    TMemo memo;
    memo.setText(u"new\ntext"_qs);
    QString raised;
    {
        std::optional<OrdinaryUser> user;
        if (byOrdinaryUser)
            user.emplace();
        raised = raisedBy([&] { SaveTextFile(memo, path); });
    }
    QCOMPARE(raised, QString());
    // The same inode as before: a replacement would have left the other names with the old
    // content.
    QCOMPARE(inodeOf(path), before);
    QCOMPARE(readBytes(path), "new\r\ntext"_qba);
    for (const QString &name : otherNames) {
        QCOMPARE(inodeOf(folder + u'/' + name), before);
        QCOMPARE(readBytes(folder + u'/' + name), "new\r\ntext"_qba);
    }
    struct stat status {};
    QCOMPARE(stat(QFile::encodeName(path).constData(), &status), 0);
    // Each other name and the one saved through still count as links to the one file.
    QCOMPARE(qsizetype(status.st_nlink), otherNames.size() + 1);
    QCOMPARE(modeOf(path), mode_t(0640));
    QStringList names = entriesOf(folder) + entriesOf(folder + u"/elsewhere");
    // Changes otherNames itself and not a copy, so it must come after the loop that uses the full
    // names: "elsewhere/c.txt" is only "c.txt" from here on.
    QStringList expected = otherNames.replaceInStrings(u"elsewhere/"_qs, QString());
    expected << u"a.txt"_qs << u"elsewhere"_qs;
    // Two listings, each in order by itself, were joined, so both sides are sorted before they are
    // compared.
    names.sort();
    expected.sort();
    QCOMPARE(names, expected);
}

void TestTextFile::contentInBlocks_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<QByteArrayList>("blocks");

    // CR and LF lie in different blocks, with an empty block between them, and a NUL starts the
    // last one. The bytes must reach the file unchanged and in order: 6 + 0 + 1 + 100000 + 4 =
    // 100011 of them.
    const QByteArrayList blocks{"first\r"_qba, QByteArray(), "\n"_qba, QByteArray(100000, 'x'),
                                "\0end"_qba};
    QTest::newRow("replaced") << false << blocks;
    QTest::newRow("in place") << true << blocks;
    // Two bytes over an old file of 5000, so the rest has to be cut off.
    QTest::newRow("in place, shorter") << true << QByteArrayList{"a"_qba, "b"_qba};
    // The producer never calls the sink, and the result must still be an empty file.
    QTest::newRow("nothing") << false << QByteArrayList();
}

void TestTextFile::contentInBlocks()
{
    QFETCH(bool, inPlace);
    QFETCH(QByteArrayList, blocks);

    const QString folder = pathOf(u"place"_qs);
    QVERIFY(QDir(m_folder->path()).mkdir(u"place"_qs));
    const QString path = folder + u"/doc.txt";
    QVERIFY(writeBytes(path, QByteArray(5000, 'o')));
    QVERIFY(giveToOrdinaryUser(path));
    // The folder's mode decides the way: where no file can be made in it, the old one is written
    // in place.
    QVERIFY(setMode(folder, inPlace ? 0555 : 0777));
    const auto reopen = qScopeGuard([folder] { setMode(folder, 0755); });
    const QByteArray content = blocks.join();
    const ino_t before = inodeOf(path);
    {
        OrdinaryUser user;
        writeFileContent(
            path, [&content] { return qint64(content.size()); },
            [&blocks](const FileBytesSink &sink) {
                for (const QByteArray &block : blocks)
                    sink(block);
            });
    }
    QCOMPARE(readBytes(path), content);
    // Checks that the save took the way the row names, as the content alone would be the same
    // either way.
    QCOMPARE(inodeOf(path) == before, inPlace);
    QCOMPARE(entriesOf(folder), QStringList{u"doc.txt"_qs});
}

void TestTextFile::producerOutOfMemory()
{
    const QString path = pathOf(u"doc.txt"_qs);
    QVERIFY(writeBytes(path, "old"_qba));
    QCOMPARE(raisedBy([&] {
                 writeFileContent(
                     path, [] { return qint64(10); },
                     [](const FileBytesSink &sink) {
                         // Three of the ten bytes announced are handed over before memory runs
                         // out, so the failure comes in the middle of the writing.
                         sink("new"_qba);
                         throw std::bad_alloc();
                     });
             }),
             u"EOutOfMemory: Out of memory"_qs);
    // A half-written replacement must not take the file's place, and the check after this one
    // shows that it is removed as well.
    QCOMPARE(readBytes(path), "old"_qba);
    QCOMPARE(entriesOf(m_folder->path()), QStringList{u"doc.txt"_qs});
}

void TestTextFile::saveKeepsExtendedAttributes_data()
{
    QTest::addColumn<QByteArray>("attribute");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("inPlace");

    QTest::newRow("user's attribute: replaced") << "user.scrivlo-test"_qba
                                                << "kept"_qba << false;
    // Version 2; the owner reads and writes, user 1 reads, the group and the mask read, others
    // nothing: the mode's group bits are the mask's.
    const QByteArray accessList = QByteArray::fromHex("02000000"
                                                      "01000600ffffffff"
                                                      "0200040001000000"
                                                      "04000400ffffffff"
                                                      "10000400ffffffff"
                                                      "20000000ffffffff");
    QTest::newRow("access control list: replaced")
        << "system.posix_acl_access"_qba << accessList << false;
    // Only the administrator may set it, so the replacement could not have it.
    QTest::newRow("security attribute: in place") << "security.scrivlo-test"_qba
                                                  << "kept"_qba << true;
}

void TestTextFile::saveKeepsExtendedAttributes()
{
    QFETCH(QByteArray, attribute);
    QFETCH(QByteArray, value);
    QFETCH(bool, inPlace);
    if (inPlace && geteuid() != 0)
        QSKIP("only root can set a security attribute");

    const QString folder = pathOf(u"open"_qs);
    QVERIFY(QDir(m_folder->path()).mkdir(u"open"_qs));
    QVERIFY(setMode(folder, 0777));
    const QString path = folder + u"/doc.txt";
    QVERIFY(writeBytes(path, "old"_qba));
    // The file belongs to the ordinary user, so it can be replaced unless the attribute stands in
    // the way.
    QVERIFY(giveToOrdinaryUser(path));
    const QByteArray name = QFile::encodeName(path);
    if (setxattr(name.constData(), attribute.constData(), value.constData(),
                 std::size_t(value.size()), 0) != 0)
        QSKIP("the file system holds no such attribute");
    const ino_t before = inodeOf(path);
    TMemo memo;
    memo.setText(u"new"_qs);
    QString raised;
    {
        OrdinaryUser user;
        raised = raisedBy([&] { SaveTextFile(memo, path); });
    }
    QCOMPARE(raised, QString());
    QCOMPARE(readBytes(path), "new"_qba);
    QCOMPARE(attributeOf(path, attribute.constData()), value);
    // An attribute that the saver may set is copied to a new file; one that it may not set forces
    // writing in place, where the inode stays.
    QCOMPARE(inodeOf(path) == before, inPlace);
    QCOMPARE(entriesOf(folder), QStringList{u"doc.txt"_qs});
}

void TestTextFile::fileNames_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("Cyrillic") << u"Документ 1.txt"_qs;
    // The name holds a place marker of QString::arg(), which must not be filled in on the way.
    QTest::newRow("spaces and percent") << u" a %1 b .txt"_qs;
    // Allowed as a name, but with the dot and the ending of a temporary name it would be past 255
    // bytes, so it has to be shortened there.
    QTest::newRow("long name") << QString(250, u'd');
    QTest::newRow("long path") << QString(100, u'a') + u'/' + QString(100, u'b') + u'/' +
                                      QString(100, u'c') + u"/file.txt";
    // Each letter takes two bytes in UTF-8, so a folder's name has 240 of the 255 allowed.
    QTest::newRow("longer path than old systems allowed")
        << QString(120, u'я') + u'/' + QString(120, u'ж') + u"/file.txt";
    // A path just short of the system's limit, whose temporary file's path is past it.
    QTest::newRow("path of 4088 bytes") << u"<4088>"_qs;
    // The longest path Linux takes in one call: 4096 bytes with the NUL at its end.
    QTest::newRow("path of 4095 bytes") << u"<4095>"_qs;
}

void TestTextFile::fileNames()
{
    QFETCH(QString, name);

    // "<4088>" without its first and last character is the number of bytes the path must have.
    const QString path =
        name.startsWith(u'<') ? pathOfLength(name.mid(1).chopped(1).toInt()) : pathOf(name);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    TMemo memo;
    memo.setText(u"named"_qs);
    SaveTextFile(memo, path);
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(readBytes(path), "named"_qba);
    // Emptied first, so that the text compared below can come only from the file.
    memo.setText(QString());
    LoadTextFile(memo, path);
    QCOMPARE(memo.text(), u"named"_qs);
    QCOMPARE(entriesOf(QFileInfo(path).path()), QStringList{QFileInfo(path).fileName()});
}

SCRIVLO_TEST_MAIN(TestTextFile)
#include "tst_textfile.moc"
