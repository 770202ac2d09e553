#include "TextFile.h"

#include "CodePage.h"
#include "Exceptions.h"
#include "FileNames.h"
#include "TMemo.h"
#include "TextBuffer.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include <dirent.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Linux gives up on a path after this many symbolic links.
constexpr int maxLinkHops = 40;
constexpr mode_t newFileMode = 0666;
// What a temporary file may show while it is written: nothing to the group or to others, since
// another user who opens it then keeps reading it after it has taken the file's place.
constexpr mode_t privateFileMode = 0600;
constexpr char accessListAttribute[] = "system.posix_acl_access";
constexpr char defaultAccessListAttribute[] = "system.posix_acl_default";
// A file whose size the kernel does not know is read into this much first, then into twice as much.
constexpr qsizetype unknownSizeFirstRead = 64 * 1024;
// A text buffer holds the file's bytes in one array, and nothing else bounds its size.
constexpr qint64 maxFileSize = std::numeric_limits<qsizetype>::max() - 1;
// The longest name within a folder that Linux file systems hold.
constexpr qsizetype maxFileNameLength = NAME_MAX;
// A temporary file is named ".NAME.scrivlo-" and sixteen hexadecimal digits, twelve drawn at
// random and four that check them and NAME, so that no name a person gives a file has the form by
// accident. Where the file system takes extended attributes, the file holds the digits in an
// attribute of this program's as well; a save removes a leftover of a killed one only where it
// finds both, so that nobody else's file is ever taken for one.
constexpr char temporaryMarker[] = ".scrivlo-";
constexpr qsizetype temporaryRandomDigits = 12;
constexpr qsizetype temporaryCheckDigits = 4;
constexpr qsizetype temporarySuffixLength = temporaryRandomDigits + temporaryCheckDigits;
constexpr char temporaryMarkAttribute[] = "user.scrivlo.temporary";
constexpr int maxTemporaryNameAttempts = 100;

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
    FileDescriptor(FileDescriptor &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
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

// The memory that the system can still give without taking it from others: what it holds free or
// can free, and its free swap. Past that, allocations still succeed, and the kernel's
// out-of-memory killer ends a process that touches the memory, this one or any other. Nothing is
// known where the kernel does not tell.
std::optional<qint64> availableMemory()
{
    constexpr qint64 bytesPerKilobyte = 1024;
    QFile info(QStringLiteral("/proc/meminfo"));
    if (!info.open(QIODevice::ReadOnly))
        return std::nullopt;
    qint64 kilobytes = 0;
    int found = 0;
    for (const QByteArray &line : info.readAll().split('\n')) {
        if (!line.startsWith("MemAvailable:") && !line.startsWith("SwapFree:"))
            continue;
        kilobytes += line.mid(line.indexOf(':') + 1).trimmed().split(' ').front().toLongLong();
        ++found;
    }
    return found == 2 ? std::optional<qint64>(kilobytes * bytesPerKilobyte) : std::nullopt;
}

// Makes room for size bytes in the buffer, once the memory for them is there to take.
void growTo(QByteArray &bytes, qsizetype size)
{
    const std::optional<qint64> available = availableMemory();
    if (available && size - bytes.size() > *available)
        outOfMemory();
    // No large pages here: the kernel copies into the buffer as fast as into small pages, and
    // making room for large ones first can cost more than the whole read.
    if (bytes.isEmpty())
        bytes = QByteArray(size, Qt::Uninitialized);
    else
        bytes.resize(size);
}

// Reads a file whose size the kernel does not know (it reports 0) into room that doubles, until
// the file ends; nothing where it cannot be read.
std::optional<qsizetype> readToItsEnd(int fd, QByteArray &bytes)
{
    constexpr qsizetype end = qsizetype(maxFileSize);
    qsizetype done = 0;
    while (done < end) {
        if (done == bytes.size())
            growTo(bytes, done > end / 2 ? end : 2 * done);
        const ssize_t got = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return done;
        done += got;
    }
    // A file that reaches the most a buffer holds may hold more.
    outOfMemory();
}

// Reads the file as it was when it was opened: up to the size the kernel reported then, as a file
// that keeps growing meanwhile would be read for as long as it grows. Kernel files report 0 or a
// page whatever they hold: one that reports 0 is read to its end, and one that holds less than it
// reports, like a file that shrinks meanwhile, ends where its content ends.
QByteArray readToEnd(int fd, qsizetype reportedSize, const LoadProgress &progress)
{
    QByteArray bytes;
    std::optional<qsizetype> read;
    try {
        growTo(bytes, reportedSize > 0 ? reportedSize : unknownSizeFirstRead);
        read = reportedSize > 0 ? readFileInParts(fd, bytes.data(), reportedSize, progress)
                                : readToItsEnd(fd, bytes);
    } catch (const std::bad_alloc &) {
        outOfMemory();
    }
    if (!read)
        readFailed();
    bytes.truncate(*read);
    return bytes;
}

QByteArray readFileBytes(const QString &fileName, const LoadProgress &progress)
{
    // A name that no file can have is refused.
    const QByteArray path = FileNames::bytesOf(fileName);
    if (path.isEmpty())
        cannotOpen(fileName);
    // A FIFO, a device or a socket holds no text file, and opening one can block or act on the
    // device: it is refused before it is opened.
    struct stat status {};
    if (stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        cannotOpen(fileName);
    // Non-blocking, so that a FIFO put in the file's place meanwhile cannot hang the program.
    FileDescriptor file(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.isOpen() || fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode))
        cannotOpen(fileName);
    // Other instances may read the file with us; one that is saving it keeps us out.
    if (flock(file.fd(), LOCK_SH | LOCK_NB) != 0)
        cannotOpen(fileName);
    if (status.st_size > maxFileSize)
        outOfMemory();
    return readToEnd(file.fd(), qsizetype(status.st_size), progress);
}

// A file as its folder, held open, and its name there: every step of a save acts on the same
// folder however it is renamed meanwhile, and no step needs a path longer than the one given.
struct PlaceOfFile {
    FileDescriptor folder;
    QByteArray name;
};

// The place that a path names, its folder found from the given one where the path is relative.
PlaceOfFile placeIn(int base, const QByteArray &path, const QString &fileName)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : path.left(slash + 1);
    PlaceOfFile place{
        FileDescriptor(openat(base, folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
        path.mid(slash + 1)};
    if (!place.folder.isOpen() || place.name.isEmpty())
        cannotCreate(fileName);
    return place;
}

// The file that a path stands for once symbolic links are followed, so that saving through a
// link replaces its target and keeps the link. The kernel decides whether a link may be followed
// (it refuses another user's link in a folder that anyone may write and only its owner may delete
// from, where fs.protected_symlinks is on): it is asked by opening the link for its path alone,
// which follows every link from there on, and a link it refuses refuses the save. A link whose
// target does not exist yet is followed as an open that creates a file follows it.
PlaceOfFile placeOf(const QByteArray &path, const QString &fileName)
{
    PlaceOfFile place = placeIn(AT_FDCWD, path, fileName);
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        struct stat status {};
        if (fstatat(place.folder.fd(), place.name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(status.st_mode))
            return place;
        const FileDescriptor followed(
            openat(place.folder.fd(), place.name.constData(), O_PATH | O_CLOEXEC));
        if (!followed.isOpen() && errno != ENOENT)
            cannotCreate(fileName);
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = readlinkat(place.folder.fd(), place.name.constData(), target.data(),
                                          std::size_t(PATH_MAX));
        if (length <= 0 || length == PATH_MAX)
            cannotCreate(fileName);
        target.truncate(length);
        place = placeIn(place.folder.fd(), target, fileName);
    }
    cannotCreate(fileName);
}

void writeAll(int fd, QByteArrayView bytes)
{
    const char *data = bytes.data();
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

// Writes everything produce hands over; returns the number of bytes.
qint64 writeProduced(int fd, const FileBytesProducer &produce)
{
    qint64 written = 0;
    try {
        produce([fd, &written](QByteArrayView block) {
            writeAll(fd, block);
            written += block.size();
        });
    } catch (const std::bad_alloc &) {
        outOfMemory();
    }
    return written;
}

// Takes the disk space for size bytes before the first old byte is overwritten, so that a full
// disk stops the save while the old content is still whole. A file system that cannot reserve
// space is written without.
void reserveRoom(int fd, qint64 size)
{
    rlimit fileSizeLimit{};
    if (getrlimit(RLIMIT_FSIZE, &fileSizeLimit) == 0 && fileSizeLimit.rlim_cur != RLIM_INFINITY &&
        rlim_t(size) > fileSizeLimit.rlim_cur)
        writeFailed();
    if (size == 0)
        return;
    int result = 0;
    do
        result = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
    while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        writeFailed();
}

// A write by anyone but the administrator clears the set-user-ID and set-group-ID bits, so they
// are given again once the content is written.
bool restoreSpecialModeBits(int fd, const struct stat &old)
{
    constexpr mode_t specialBits = S_ISUID | S_ISGID;
    struct stat now {};
    return (old.st_mode & specialBits) == 0 ||
           (fstat(fd, &now) == 0 && (now.st_mode & specialBits) == (old.st_mode & specialBits)) ||
           fchmod(fd, old.st_mode & 07777) == 0;
}

// The way for a file that cannot be replaced as a whole: it is overwritten, then cut to the new
// length. Only a kill half-way can leave it mixed.
void writeInPlace(FileDescriptor &file, const struct stat &status, const FileBytesSize &size,
                  const FileBytesProducer &produce)
{
    qint64 bytes = 0;
    try {
        bytes = size();
    } catch (const std::bad_alloc &) {
        outOfMemory();
    }
    reserveRoom(file.fd(), bytes);
    const qint64 written = writeProduced(file.fd(), produce);
    if (ftruncate(file.fd(), off_t(written)) != 0 || fsync(file.fd()) != 0)
        writeFailed();
    // Only the owner can give the bits again; for anyone else the kernel's rule stands.
    restoreSpecialModeBits(file.fd(), status);
    if (!file.close())
        writeFailed();
}

// The length of the longest start of the name, in at most length bytes, that ends between two of
// its characters as the system code page reads them, so that a person who lists the folder reads
// whose temporary file it is.
qsizetype wholeCharactersIn(const QByteArray &name, qsizetype length)
{
    if (name.size() <= length)
        return name.size();
    const CodePage codePage = CodePage::system();
    const qsizetype cut = codePage.characterStart(name, length);
    if (cut >= 0)
        return cut;
    // A set of several bytes a character that cannot tell where one starts is read from the start.
    const QString text = codePage.decode(name);
    for (qsizetype units = text.size() - 1; units > 0; --units) {
        if (text.at(units - 1).isHighSurrogate())
            continue;
        const QByteArray head = codePage.encode(QStringView(text).first(units));
        if (head.size() <= length && name.startsWith(head))
            return head.size();
    }
    return 0;
}

QByteArray temporaryNamePrefix(const QByteArray &name)
{
    // Enough of the file's name to tell whose temporary file it is, short enough that the
    // temporary name stays within the file system's limit.
    constexpr qsizetype maxBaseName =
        maxFileNameLength - qsizetype(sizeof temporaryMarker - 1) - temporarySuffixLength - 1;
    return '.' + name.left(wholeCharactersIn(name, maxBaseName)) + temporaryMarker;
}

// The check digits of a temporary name: the low half of the name's 32-bit FNV-1a hash, so that
// every build of the program, on any machine, finds the same.
QByteArray checkDigits(QByteArrayView prefix, QByteArrayView randomDigits)
{
    constexpr quint32 fnvOffsetBasis = 2166136261u;
    constexpr quint32 fnvPrime = 16777619u;
    quint32 hash = fnvOffsetBasis;
    for (const QByteArrayView part : {prefix, randomDigits}) {
        for (const char c : part)
            hash = (hash ^ uchar(c)) * fnvPrime;
    }
    return QByteArray::number(hash & 0xFFFF, 16).rightJustified(temporaryCheckDigits, '0');
}

bool isTemporarySuffix(QByteArrayView prefix, QByteArrayView suffix)
{
    return suffix.size() == temporarySuffixLength &&
           std::all_of(suffix.begin(), suffix.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }) &&
           suffix.sliced(temporaryRandomDigits) ==
               checkDigits(prefix, suffix.first(temporaryRandomDigits));
}

// Whether the open file holds this program's mark of a temporary file with that suffix.
bool hasTemporaryMark(int fd, QByteArrayView suffix)
{
    char mark[temporarySuffixLength + 1];
    return fgetxattr(fd, temporaryMarkAttribute, mark, sizeof mark) == temporarySuffixLength &&
           QByteArrayView(mark, temporarySuffixLength) == suffix;
}

// Whether the name in the folder still stands for the open file.
bool namesFile(int folder, const char *name, int fd)
{
    struct stat named {};
    struct stat opened {};
    return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Removes the temporary files of this file that a killed save left behind. A save that is running
// holds a lock on its temporary file, so it is left alone; nothing but this file's own temporary
// names is looked at, and of those only the files that hold the mark.
void removeLeftovers(const PlaceOfFile &place)
{
    const int listing = openat(place.folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *const folder = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!folder) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    const QByteArray prefix = temporaryNamePrefix(place.name);
    while (const dirent *entry = readdir(folder)) {
        const QByteArrayView name(entry->d_name);
        if (!name.startsWith(prefix) || !isTemporarySuffix(prefix, name.sliced(prefix.size())))
            continue;
        FileDescriptor file(openat(place.folder.fd(), entry->d_name,
                                   O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
        struct stat status {};
        if (file.isOpen() && fstat(file.fd(), &status) == 0 && S_ISREG(status.st_mode) &&
            hasTemporaryMark(file.fd(), name.sliced(prefix.size())) &&
            flock(file.fd(), LOCK_EX | LOCK_NB) == 0 &&
            namesFile(place.folder.fd(), entry->d_name, file.fd()))
            unlinkat(place.folder.fd(), entry->d_name, 0);
    }
    closedir(folder);
}

// A new file beside the one it will replace, locked while it is written, removed again unless it
// has taken that file's place.
class TemporaryFile : public FileDescriptor {
public:
    explicit TemporaryFile(const PlaceOfFile &target)
        : FileDescriptor(-1)
        , m_folder(target.folder.fd())
    {
        const QByteArray prefix = temporaryNamePrefix(target.name);
        for (int attempt = 0; attempt < maxTemporaryNameAttempts; ++attempt) {
            const QByteArray suffix = randomSuffix(prefix);
            m_name = prefix + suffix;
            // It gets the mode of the file it becomes once its content is written.
            FileDescriptor file(openat(m_folder, m_name.constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                                       privateFileMode));
            if (!file.isOpen() && errno != EEXIST)
                return;
            // Another save may have taken the new file for a leftover before it was locked; then
            // the name is no longer ours to remove.
            if (!file.isOpen() || flock(file.fd(), LOCK_EX | LOCK_NB) != 0 ||
                !namesFile(m_folder, m_name.constData(), file.fd()))
                continue;
            // Without the mark, where the file system takes none, a leftover stays.
            m_marked = fsetxattr(file.fd(), temporaryMarkAttribute, suffix.constData(),
                                 std::size_t(suffix.size()), XATTR_CREATE) == 0;
            FileDescriptor::operator=(std::move(file));
            m_created = true;
            return;
        }
        errno = EEXIST;
    }
    ~TemporaryFile()
    {
        if (m_created)
            unlinkat(m_folder, m_name.constData(), 0);
    }

    // The file it becomes keeps nothing of its having been a temporary file.
    bool removeMark() { return !m_marked || fremovexattr(fd(), temporaryMarkAttribute) == 0; }

    bool moveTo(const PlaceOfFile &target)
    {
        if (renameat(m_folder, m_name.constData(), m_folder, target.name.constData()) != 0)
            return false;
        m_created = false;
        return true;
    }

private:
    static QByteArray randomSuffix(QByteArrayView prefix)
    {
        constexpr int bitsPerDigit = 4;
        const quint64 random =
            QRandomGenerator::global()->generate64() >> (64 - bitsPerDigit * temporaryRandomDigits);
        const QByteArray digits =
            QByteArray::number(random, 16).rightJustified(temporaryRandomDigits, '0');
        return digits + checkDigits(prefix, digits);
    }

    int m_folder;
    QByteArray m_name;
    bool m_created = false;
    bool m_marked = false;
};

// The replacement takes over the old file's owner and group; the owner can only be kept by
// someone allowed to give files away.
bool takeOverOwner(const TemporaryFile &temporary, const struct stat &old)
{
    return (old.st_uid == geteuid() && old.st_gid == getegid()) ||
           fchown(temporary.fd(), old.st_uid, old.st_gid) == 0;
}

// While it is written the replacement is open to its owner at most, and not even that where the
// old file is closed to its owner too.
bool keepPrivate(const TemporaryFile &temporary, const struct stat &old)
{
    return fchmod(temporary.fd(), old.st_mode & privateFileMode) == 0;
}

// Extended attributes, access control lists among them, belong to the file, not to its content:
// the replacement gets every one, or the file is not replaced. The access list that a new file
// takes from its folder's default list is not the old file's, and would open it to more users.
bool copyExtendedAttributes(int from, int to)
{
    ssize_t listSize = flistxattr(from, nullptr, 0);
    if (listSize < 0)
        return errno == ENOTSUP;
    QByteArray names(listSize, Qt::Uninitialized);
    listSize = flistxattr(from, names.data(), std::size_t(names.size()));
    if (listSize < 0)
        return false;
    names.truncate(listSize);
    const QByteArrayList attributes = names.split('\0');
    if (!attributes.contains(accessListAttribute) && fremovexattr(to, accessListAttribute) != 0 &&
        errno != ENODATA && errno != ENOTSUP)
        return false;
    for (const QByteArray &name : attributes) {
        // The replacement's own mark stays its own.
        if (name.isEmpty() || name == temporaryMarkAttribute)
            continue;
        const ssize_t valueSize = fgetxattr(from, name.constData(), nullptr, 0);
        if (valueSize < 0)
            return false;
        QByteArray value(valueSize, Qt::Uninitialized);
        const ssize_t got = fgetxattr(from, name.constData(), value.data(), std::size_t(valueSize));
        if (got < 0 || fsetxattr(to, name.constData(), value.constData(), std::size_t(got), 0) != 0)
            return false;
    }
    return true;
}

// The umask, read without setting it: setting it to read it would race with other threads that
// make files meanwhile. Kernels before 4.7 do not tell it otherwise.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            bool valid = false;
            const uint mask =
                line.startsWith("Umask:") ? line.mid(6).trimmed().toUInt(&valid, 8) : 0;
            if (valid)
                return mode_t(mask);
        }
    }
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The permissions of the owner, the group class and others in a folder's default access control
// list (version 2 of the kernel's form: a header, then tag, permissions and id of each entry), if
// the folder has one; new files there take them in place of the umask's.
std::optional<mode_t> defaultAccessMode(const PlaceOfFile &place)
{
    constexpr quint32 listVersion = 2;
    constexpr quint16 ownerTag = 0x01;
    constexpr quint16 owningGroupTag = 0x04;
    constexpr quint16 maskTag = 0x10;
    constexpr quint16 othersTag = 0x20;
    constexpr qsizetype headerSize = 4;
    constexpr qsizetype entrySize = 8;

    FileDescriptor folder(openat(place.folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const ssize_t size =
        folder.isOpen() ? fgetxattr(folder.fd(), defaultAccessListAttribute, nullptr, 0) : -1;
    if (size < headerSize)
        return std::nullopt;
    QByteArray list(size, Qt::Uninitialized);
    const ssize_t got =
        fgetxattr(folder.fd(), defaultAccessListAttribute, list.data(), std::size_t(size));
    if (got < headerSize || qFromLittleEndian<quint32>(list.constData()) != listVersion)
        return std::nullopt;
    mode_t owner = 0;
    mode_t group = 0;
    mode_t others = 0;
    bool masked = false;
    for (qsizetype at = headerSize; at + entrySize <= got; at += entrySize) {
        const quint16 tag = qFromLittleEndian<quint16>(list.constData() + at);
        const mode_t permissions = qFromLittleEndian<quint16>(list.constData() + at + 2) & 07;
        if (tag == ownerTag)
            owner = permissions;
        else if (tag == maskTag || (tag == owningGroupTag && !masked))
            group = permissions;
        else if (tag == othersTag)
            others = permissions;
        masked = masked || tag == maskTag;
    }
    return mode_t(owner << 6 | group << 3 | others);
}

// The mode that the file would have got had it been made where it is with the usual permissions.
mode_t modeOfNewFile(const PlaceOfFile &place)
{
    return newFileMode & defaultAccessMode(place).value_or(~currentUmask());
}

void syncFolder(const PlaceOfFile &place)
{
    FileDescriptor folder(openat(place.folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new content is already safe on disk; this only makes the new name durable too.
    if (folder.isOpen())
        fsync(folder.fd());
}

} // namespace

// The old content stays whole until the new one is complete on disk: a temporary file in the same
// folder is written, flushed and renamed over it. A file that cannot be replaced so, or that has
// more names than this one, is written in place, in room reserved first.
void writeFileContent(const QString &fileName, const FileBytesSize &size,
                      const FileBytesProducer &produce)
{
    // A name that no file can have is refused.
    const QByteArray path = FileNames::bytesOf(fileName);
    if (path.isEmpty())
        cannotCreate(fileName);
    const PlaceOfFile target = placeOf(path, fileName);
    // Only a regular file is replaced; a FIFO, a device or a socket is not even opened, as
    // opening one can block or act on the device.
    struct stat oldStatus {};
    const bool exists =
        fstatat(target.folder.fd(), target.name.constData(), &oldStatus, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists ? !S_ISREG(oldStatus.st_mode) : errno != ENOENT)
        cannotCreate(fileName);
    // Opening the old file for writing proves that we may change it, and holds the lock that
    // keeps other instances from reading or saving it meanwhile.
    FileDescriptor old(exists ? openat(target.folder.fd(), target.name.constData(),
                                       O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW)
                              : -1);
    if (exists && (!old.isOpen() || fstat(old.fd(), &oldStatus) != 0 ||
                   !S_ISREG(oldStatus.st_mode) || flock(old.fd(), LOCK_EX | LOCK_NB) != 0))
        cannotCreate(fileName);

    removeLeftovers(target);
    // A replacement would take only this name, and the file's other names would keep the old
    // content.
    if (exists && oldStatus.st_nlink > 1)
        return writeInPlace(old, oldStatus, size, produce);
    TemporaryFile temporary(target);
    if (!temporary.isOpen()) {
        const int error = errno;
        if (error == ENOSPC || error == EDQUOT)
            writeFailed();
        if (exists && (error == EACCES || error == EPERM))
            return writeInPlace(old, oldStatus, size, produce);
        cannotCreate(fileName);
    }
    if (exists &&
        (!takeOverOwner(temporary, oldStatus) ||
         !copyExtendedAttributes(old.fd(), temporary.fd()) || !keepPrivate(temporary, oldStatus)))
        return writeInPlace(old, oldStatus, size, produce);
    writeProduced(temporary.fd(), produce);
    // Whatever the final permissions show is now what the file will show.
    const mode_t finalMode = exists ? oldStatus.st_mode & 07777 : modeOfNewFile(target);
    if (fchmod(temporary.fd(), finalMode) != 0)
        cannotCreate(fileName);
    if (fsync(temporary.fd()) != 0)
        writeFailed();
    // As late as can be, so that a save killed before is still told by its leftover.
    if (!temporary.removeMark())
        cannotCreate(fileName);
    if (!temporary.close())
        writeFailed();
    if (!temporary.moveTo(target))
        cannotCreate(fileName);
    syncFolder(target);
}

void LoadTextFile(TMemo &memo, const QString &fileName, const LoadProgress &progress)
{
    TextBuffer buffer;
    readTextFile(buffer, fileName, progress);
    memo.setBuffer(std::move(buffer));
}

void SaveTextFile(const TMemo &memo, const QString &fileName)
{
    writeTextFile(memo.buffer(), fileName);
}

void readTextFile(TextBuffer &buffer, const QString &fileName, const LoadProgress &progress)
{
    QByteArray bytes = readFileBytes(fileName, progress);
    try {
        buffer.setFileBytes(std::move(bytes), CodePage::system());
    } catch (const std::bad_alloc &) {
        outOfMemory();
    }
}

void writeTextFile(const TextBuffer &buffer, const QString &fileName)
{
    const CodePage codePage = CodePage::system();
    writeFileContent(
        fileName, [&buffer, &codePage] { return buffer.fileSize(codePage); },
        [&buffer, &codePage](const FileBytesSink &sink) { buffer.writeFileBytes(codePage, sink); });
}
