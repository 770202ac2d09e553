#include "SystemMemory.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <limits>

#include <sys/mman.h>

namespace {

constexpr qint64 bytesPerKilobyte = 1024;

// A field of /proc/meminfo in bytes, or -1 when it is not there.
qint64 meminfoField(const QByteArray &meminfo, QByteArrayView name)
{
    for (const QByteArray &line : meminfo.split('\n')) {
        if (!line.startsWith(name))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool number = false;
        const qint64 kilobytes = fields.size() >= 2 ? fields.at(1).toLongLong(&number) : 0;
        return number ? kilobytes * bytesPerKilobyte : -1;
    }
    return -1;
}

// What the kernel can hand out without swapping or reclaiming what others use, plus free swap;
// without an answer from the kernel, no bound.
qint64 systemMemoryToGive()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    const QByteArray meminfo = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const qint64 available = meminfoField(meminfo, "MemAvailable:");
    if (available < 0)
        return std::numeric_limits<qint64>::max();
    return available + std::max<qint64>(meminfoField(meminfo, "SwapFree:"), 0);
}

} // namespace

bool canTakeMemory(qint64 bytes)
{
    if (bytes <= 0)
        return true;
    if (quint64(bytes) > std::numeric_limits<size_t>::max() || bytes > systemMemoryToGive())
        return false;
    // A mapping that is never touched costs nothing, yet the kernel refuses it where the
    // address-space limit or its accounting of committed memory would refuse the memory itself.
    void *const room =
        mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED)
        return false;
    munmap(room, size_t(bytes));
    return true;
}
