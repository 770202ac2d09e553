// Prints how fast a file in the page cache comes into fresh memory, the way a load takes it: one
// read() of the whole file, the program's own reading by 1 to 8 threads, and, for the floor, a
// copy out of a mapping of the cached file (memcpy) into fresh memory and into memory already
// touched, which is the page cache's copy rate without the cost of fresh pages. The file is made in
// a temporary folder and removed after; medians of five runs.
//
//     bench_fileread [MIB]    a file of MIB mebibytes (default 1024)

#include "FileReading.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr qint64 mebibyte = 1024 * 1024;
constexpr qint64 defaultSizeInMib = 1024;
constexpr int runs = 5;
constexpr int threadCounts[] = {1, 2, 4, 8};

double seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double medianSeconds(const std::function<void()> &work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
        times.push_back(seconds(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char *what, qint64 size, double time)
{
    std::printf("%-52s %7.3f s  %6.2f GB/s\n", what, time, double(size) / time / 1e9);
}

bool writeFile(const char *path, qint64 size)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    QByteArray block(8 * mebibyte, 'x');
    for (qsizetype i = 79; i < block.size(); i += 80)
        block[i] = '\n';
    qint64 written = 0;
    while (written < size) {
        const ssize_t got = ::write(fd, block.constData(),
                                    std::size_t(std::min<qint64>(block.size(), size - written)));
        if (got <= 0)
            break;
        written += got;
    }
    return ::close(fd) == 0 && written == size;
}

// What a plain loop of read() calls gives, each asking for all that is left.
bool readAtOnce(int fd, char *into, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, into + done, std::size_t(size - done), off_t(done));
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const qint64 size = (argc > 1 ? std::atoll(argv[1]) : defaultSizeInMib) * mebibyte;
    QTemporaryDir folder;
    const QByteArray path = folder.filePath(QStringLiteral("read.txt")).toLocal8Bit();
    if (size <= 0 || !folder.isValid() || !writeFile(path.constData(), size)) {
        std::fprintf(stderr, "bench_fileread: cannot make a file of %lld bytes\n", size);
        return 1;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    void *mapped = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (fd < 0 || mapped == MAP_FAILED) {
        std::fprintf(stderr, "bench_fileread: cannot map the file\n");
        return 1;
    }
    std::printf("a file of %lld MiB in the page cache, %d runs each, median\n", size / mebibyte,
                runs);
    bool sound = true;

    report("read() of the whole file into fresh memory", size, medianSeconds([&] {
               QByteArray bytes(size, Qt::Uninitialized);
               sound = readAtOnce(fd, bytes.data(), size) && sound;
           }));
    for (const int threads : threadCounts) {
        char what[64];
        std::snprintf(what, sizeof what, "the program's read, %d thread%s, into fresh memory",
                      threads, threads == 1 ? "" : "s");
        report(what, size, medianSeconds([&] {
                   QByteArray bytes(size, Qt::Uninitialized);
                   sound = readFileInParts(fd, bytes.data(), size, {}, {size / threads}) == size &&
                           sound;
               }));
    }
    report("memcpy from the mapped file into fresh memory", size, medianSeconds([&] {
               QByteArray bytes(size, Qt::Uninitialized);
               std::memcpy(bytes.data(), mapped, std::size_t(size));
           }));
    QByteArray touched(size, '\0');
    report("memcpy from the mapped file into touched memory", size,
           medianSeconds([&] { std::memcpy(touched.data(), mapped, std::size_t(size)); }));
    report("read() of the whole file into touched memory", size,
           medianSeconds([&] { sound = readAtOnce(fd, touched.data(), size) && sound; }));

    ::munmap(mapped, std::size_t(size));
    ::close(fd);
    if (!sound) {
        std::fprintf(stderr, "bench_fileread: a read fell short\n");
        return 1;
    }
    return 0;
}
