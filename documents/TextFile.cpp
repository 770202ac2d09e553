#include "TextFile.h"

#include "CodePage.h"
#include "Exceptions.h"
#include "TMemo.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Linux gives up on a path after this many symbolic links.
constexpr int maxLinkHops = 40;
// Enough of the file's name to recognise a temporary file left by a crash, short enough that
// the temporary name stays within the file system's limit of 255 bytes.
constexpr qsizetype maxTemporaryBaseName = 64;
constexpr mode_t newFileMode = 0666;

[[noreturn]] void cannotOpen(const QString &fileName)
{
    throw EFOpenError(QStringLiteral("Cannot open file %1").arg(fileName));
}

[[noreturn]] void cannotCreate(const QString &fileName)
{
    throw EFCreateError(QStringLiteral("Cannot create file %1").arg(fileName));
}

[[noreturn]] void readFailed()
{
    throw EReadError(QStringLiteral("Stream read error"));
}

[[noreturn]] void writeFailed()
{
    throw EWriteError(QStringLiteral("Stream write error"));
}

[[noreturn]] void outOfMemory()
{
    throw EOutOfMemory(QStringLiteral("Out of memory"));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Closing is where some file systems report that written data could not be stored.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// A file name as the file system spells it; names it cannot hold are refused by the caller.
QByteArray systemPath(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    return path.contains('\0') ? QByteArray() : path;
}

// Removes the CR of every CR LF pair, in place.
void joinLineBreaks(QByteArray &bytes)
{
    char *const data = bytes.data();
    const char *const end = data + bytes.size();
    const char *segment = data;
    const char *scan = data;
    char *write = data;
    while (const auto *cr = static_cast<const char *>(std::memchr(scan, '\r', end - scan))) {
        scan = cr + 1;
        if (scan == end || *scan != '\n')
            continue;
        if (write != segment)
            std::memmove(write, segment, cr - segment);
        write += cr - segment;
        segment = scan;
    }
    if (write != segment)
        std::memmove(write, segment, end - segment);
    write += end - segment;
    bytes.truncate(write - data);
}

// Writes every LF that does not follow a CR as CR LF.
QByteArray splitLineBreaks(const QByteArray &bytes)
{
    const char *const data = bytes.constData();
    const char *const end = data + bytes.size();
    auto nextLoneLf = [data, end](const char *from) -> const char * {
        while (const auto *lf = static_cast<const char *>(std::memchr(from, '\n', end - from))) {
            if (lf == data || lf[-1] != '\r')
                return lf;
            from = lf + 1;
        }
        return nullptr;
    };
    qsizetype loneLfs = 0;
    for (const char *lf = nextLoneLf(data); lf; lf = nextLoneLf(lf + 1))
        ++loneLfs;
    if (loneLfs == 0)
        return bytes;
    QByteArray result(bytes.size() + loneLfs, Qt::Uninitialized);
    preferLargePages(result.data(), result.size());
    char *write = result.data();
    const char *segment = data;
    for (const char *lf = nextLoneLf(data); lf; lf = nextLoneLf(lf + 1)) {
        std::memcpy(write, segment, lf - segment);
        write += lf - segment;
        *write++ = '\r';
        segment = lf;
    }
    std::memcpy(write, segment, end - segment);
    return result;
}

QByteArray readFileBytes(const QString &fileName)
{
    const QByteArray path = systemPath(fileName);
    if (path.isEmpty())
        cannotOpen(fileName);
    // Non-blocking, so that a named pipe without a writer cannot hang the program.
    FileDescriptor file(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (!file.isOpen() || fstat(file.fd(), &status) != 0 || S_ISDIR(status.st_mode))
        cannotOpen(fileName);
    // Other instances may read the file with us; one that is saving it keeps us out.
    if (flock(file.fd(), LOCK_SH | LOCK_NB) != 0)
        cannotOpen(fileName);
    if (status.st_size > maxTextFileSize)
        outOfMemory();
    const auto size = qsizetype(status.st_size);
    QByteArray bytes;
    try {
        bytes = QByteArray(size, Qt::Uninitialized);
        preferLargePages(bytes.data(), size);
    } catch (const std::bad_alloc &) {
        outOfMemory();
    }
    qsizetype done = 0;
    while (done < size) {
        const ssize_t got = ::read(file.fd(), bytes.data() + done, std::size_t(size - done));
        if (got < 0 && errno == EINTR)
            continue;
        // The file ended early or the device failed: a partial text is no document.
        if (got <= 0)
            readFailed();
        done += got;
    }
    return bytes;
}

QByteArray fileBytesOf(QStringView text)
{
    try {
        return fileBytesFromText(text, CodePage::system());
    } catch (const std::bad_alloc &) {
        outOfMemory();
    }
}

// The file that a name stands for once symbolic links are followed, so that saving through a
// link replaces its target and keeps the link.
QByteArray followLinks(QByteArray path, const QString &fileName)
{
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        struct stat status {};
        if (lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = readlink(path.constData(), target.data(), std::size_t(PATH_MAX));
        if (length < 0 || length == PATH_MAX)
            cannotCreate(fileName);
        target.truncate(length);
        if (!target.startsWith('/'))
            target.prepend(path.left(path.lastIndexOf('/') + 1));
        path = target;
    }
    cannotCreate(fileName);
}

void writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        // A full disk shows as a short count first, then as an error: both are failures.
        if (written <= 0)
            writeFailed();
        data += written;
        left -= written;
    }
}

// The fallback for a file that cannot be replaced as a whole: it is emptied and written again.
void writeInPlace(FileDescriptor &file, const struct stat &status, const QByteArray &bytes,
                  const QString &fileName)
{
    const bool regular = S_ISREG(status.st_mode);
    const int flags = fcntl(file.fd(), F_GETFL);
    if (flags < 0 || fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        cannotCreate(fileName);
    if (regular && ftruncate(file.fd(), 0) != 0)
        cannotCreate(fileName);
    writeAll(file.fd(), bytes);
    if (regular && fsync(file.fd()) != 0)
        writeFailed();
    if (!file.close())
        writeFailed();
}

// A new file beside the one it will replace, removed again unless it has taken that file's place.
class TemporaryFile : public FileDescriptor {
public:
    explicit TemporaryFile(const QByteArray &target)
        : TemporaryFile(templateBeside(target), Create{})
    {}
    ~TemporaryFile()
    {
        if (m_created)
            unlink(m_path.constData());
    }

    bool moveTo(const QByteArray &target)
    {
        if (rename(m_path.constData(), target.constData()) != 0)
            return false;
        m_created = false;
        return true;
    }

private:
    struct Create {};
    // mkostemp() fills the template in; the base is built first, so m_path gets the real name.
    TemporaryFile(QByteArray path, Create)
        : FileDescriptor(mkostemp(path.data(), O_CLOEXEC))
        , m_path(path)
        , m_created(isOpen())
    {}

    static QByteArray templateBeside(const QByteArray &target)
    {
        const qsizetype slash = target.lastIndexOf('/');
        QByteArray baseName = target.mid(slash + 1);
        qsizetype cut = std::min(baseName.size(), maxTemporaryBaseName);
        while (cut > 0 && cut < baseName.size() && (uchar(baseName.at(cut)) & 0xC0) == 0x80)
            --cut;
        baseName.truncate(cut);
        return target.left(slash + 1) + '.' + baseName + ".XXXXXX";
    }

    QByteArray m_path;
    bool m_created;
};

mode_t currentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The replacement takes over the old file's owner, group and permissions; the owner can only be
// kept by someone allowed to give files away.
bool takeOver(const TemporaryFile &temporary, const struct stat &old)
{
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
        fchown(temporary.fd(), old.st_uid, old.st_gid) != 0)
        return false;
    return fchmod(temporary.fd(), old.st_mode & 07777) == 0;
}

void syncFolderOf(const QByteArray &target)
{
    const QByteArray folder = target.left(target.lastIndexOf('/') + 1);
    FileDescriptor directory(
        ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new content is already safe on disk; this only makes the new name durable too.
    if (directory.isOpen())
        fsync(directory.fd());
}

// Replaces the file's content with bytes so that the old content stays whole until the new one is
// complete on disk: a temporary file in the same folder is written, flushed and renamed over it.
void replaceFile(const QString &fileName, const QByteArray &bytes)
{
    const QByteArray path = systemPath(fileName);
    if (path.isEmpty())
        cannotCreate(fileName);
    const QByteArray target = followLinks(path, fileName);
    // Opening the old file for writing proves that we may change it, and holds the lock that
    // keeps other instances from reading or saving it meanwhile.
    FileDescriptor old(::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat oldStatus {};
    if (old.isOpen()) {
        if (fstat(old.fd(), &oldStatus) != 0 || flock(old.fd(), LOCK_EX | LOCK_NB) != 0)
            cannotCreate(fileName);
        if (!S_ISREG(oldStatus.st_mode))
            return writeInPlace(old, oldStatus, bytes, fileName);
    } else if (errno != ENOENT) {
        cannotCreate(fileName);
    }

    TemporaryFile temporary(target);
    if (!temporary.isOpen()) {
        const int error = errno;
        if (error == ENOSPC || error == EDQUOT)
            writeFailed();
        if (old.isOpen() && (error == EACCES || error == EPERM))
            return writeInPlace(old, oldStatus, bytes, fileName);
        cannotCreate(fileName);
    }
    if (old.isOpen()) {
        if (!takeOver(temporary, oldStatus))
            return writeInPlace(old, oldStatus, bytes, fileName);
    } else if (fchmod(temporary.fd(), newFileMode & ~currentUmask()) != 0) {
        cannotCreate(fileName);
    }
    writeAll(temporary.fd(), bytes);
    if (fsync(temporary.fd()) != 0 || !temporary.close())
        writeFailed();
    if (!temporary.moveTo(target))
        cannotCreate(fileName);
    syncFolderOf(target);
}

} // namespace

QString textFromFileBytes(QByteArray bytes, const CodePage &codePage)
{
    joinLineBreaks(bytes);
    return codePage.decode(bytes);
}

QByteArray fileBytesFromText(QStringView text, const CodePage &codePage)
{
    return splitLineBreaks(codePage.encode(text));
}

QString readTextFile(const QString &fileName)
{
    QByteArray bytes = readFileBytes(fileName);
    try {
        return textFromFileBytes(std::move(bytes), CodePage::system());
    } catch (const std::bad_alloc &) {
        outOfMemory();
    }
}

void writeTextFile(QStringView text, const QString &fileName)
{
    replaceFile(fileName, fileBytesOf(text));
}

void LoadTextFile(TMemo &memo, const QString &fileName)
{
    const QString text = readTextFile(fileName);
    try {
        memo.setText(text);
    } catch (const std::bad_alloc &) {
        outOfMemory();
    }
}

void SaveTextFile(const TMemo &memo, const QString &fileName)
{
    QByteArray bytes;
    try {
        bytes = fileBytesOf(memo.text());
    } catch (const std::bad_alloc &) {
        outOfMemory();
    }
    replaceFile(fileName, bytes);
}
