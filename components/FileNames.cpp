/*
 * Turns names into file-system bytes and back through the system code page, and queries files by
 * those bytes. The other functions build on bytesOf() and nameOf(). An empty result from bytesOf()
 * means failure: the status checks then answer false and toolkitName() gives an empty string.
 */
#include "FileNames.h"

#include "CodePage.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace FileNames {

namespace {

bool statusOf(const QString &name, struct stat &status)
{
    const QByteArray path = bytesOf(name);
    return !path.isEmpty() && stat(path.constData(), &status) == 0;
}

} // namespace

QByteArray bytesOf(const QString &name)
{
    const CodePage codePage = CodePage::system();
    QByteArray bytes = codePage.encode(name);
    // A character the code page lacks is encoded as a stand-in, which would name another file.
    if (bytes.contains('\0') || codePage.decode(bytes) != name)
        return QByteArray();
    return bytes;
}

QString nameOf(QByteArrayView bytes)
{
    return CodePage::system().decode(bytes);
}

QString workingFolder()
{
    QByteArray folder(PATH_MAX, Qt::Uninitialized);
    while (!getcwd(folder.data(), std::size_t(folder.size()))) {
        // ERANGE means the path outgrew the buffer, which is doubled for another try; any other
        // error gives a null string.
        if (errno != ERANGE)
            return QString();
        folder.resize(folder.size() * 2);
    }
    // The view ends at the NUL that getcwd() wrote, not at the buffer's size.
    return nameOf(QByteArrayView(folder.constData()));
}

QString homeFolder()
{
    const QByteArray home = qgetenv("HOME");
    return home.isEmpty() ? fromToolkitName(QDir::homePath()) : nameOf(home);
}

bool isFile(const QString &name)
{
    struct stat status {};
    return statusOf(name, status) && S_ISREG(status.st_mode);
}

bool isFolder(const QString &name)
{
    struct stat status {};
    return statusOf(name, status) && S_ISDIR(status.st_mode);
}

bool exists(const QString &name)
{
    struct stat status {};
    return statusOf(name, status);
}

bool ownerMayWrite(const QString &name)
{
    struct stat status {};
    // Only the owner's mode bit counts, whoever runs the process.
    return statusOf(name, status) && (status.st_mode & S_IWUSR) != 0;
}

QString toolkitName(const QString &name)
{
    const QByteArray bytes = bytesOf(name);
    const QString spelled = QFile::decodeName(bytes);
    // Invalid UTF-8 decodes to replacement characters, which encode to different bytes.
    return !bytes.isEmpty() && QFile::encodeName(spelled) == bytes ? spelled : QString();
}

QString fromToolkitName(const QString &name)
{
    return nameOf(QFile::encodeName(name));
}

} // namespace FileNames
