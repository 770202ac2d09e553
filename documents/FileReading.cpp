#include "FileReading.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Past this many the threads only queue for the kernel's fresh pages: 8 read a cached file of
// 1 GiB at 5.2 GB/s, 15 at 6.0.
constexpr qsizetype maxReadThreads = 8;

// What the threads of one read share: the file, the room for it, the next block to take, the
// count of bytes read, where the file was found to end and the word to stop, given when the thread
// that tells the progress gives up.
struct SharedRead {
    SharedRead(int fd, char *into, qsizetype size, qsizetype blockBytes)
        : fd(fd)
        , into(into)
        , size(size)
        , blockBytes(blockBytes)
        , end(size)
    {}

    // The earliest place where a read came short or failed is where the file ends.
    void endAt(qsizetype at, bool failed)
    {
        const std::lock_guard<std::mutex> lock(endGuard);
        if (at < end) {
            end = at;
            endFailed = failed;
        }
    }

    const int fd;
    char *const into;
    const qsizetype size;
    const qsizetype blockBytes;
    std::atomic<qsizetype> nextBlock{0};
    std::atomic<qint64> read{0};
    std::atomic<bool> stop{false};
    std::mutex endGuard;
    qsizetype end;
    bool endFailed = false;
};

void readBlocks(SharedRead &shared, const std::function<void()> &afterBlock)
{
    while (!shared.stop) {
        const qsizetype start = shared.nextBlock.fetch_add(shared.blockBytes);
        if (start >= shared.size)
            return;
        const qsizetype end = std::min(start + shared.blockBytes, shared.size);
        qsizetype at = start;
        while (at < end) {
            const ssize_t got =
                ::pread(shared.fd, shared.into + at, std::size_t(end - at), off_t(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                shared.endAt(at, got < 0);
                break;
            }
            at += got;
            shared.read += got;
        }
        if (afterBlock)
            afterBlock();
    }
}

qsizetype threadsFor(qsizetype size, qint64 threadBytes)
{
    const qsizetype processors = qsizetype(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp<qsizetype>(size / std::max<qint64>(threadBytes, 1), 1,
                                 std::min(processors, maxReadThreads));
}

// The threads that read beside the caller; none outlives the read, also when it is given up.
class BlockReaders {
public:
    explicit BlockReaders(SharedRead &shared)
        : m_shared(shared)
    {}
    ~BlockReaders()
    {
        m_shared.stop = true;
        join();
    }
    BlockReaders(const BlockReaders &) = delete;
    BlockReaders &operator=(const BlockReaders &) = delete;

    // Where the system gives no more threads, the caller reads with those it has.
    void start(qsizetype count)
    {
        try {
            for (qsizetype i = 0; i < count; ++i)
                m_threads.emplace_back(readBlocks, std::ref(m_shared), std::function<void()>());
        } catch (const std::system_error &) {
        }
    }

    void join()
    {
        for (std::thread &thread : m_threads)
            thread.join();
        m_threads.clear();
    }

private:
    SharedRead &m_shared;
    std::vector<std::thread> m_threads;
};

} // namespace

std::optional<qsizetype> readFileInParts(int fd, char *into, qsizetype size,
                                         const LoadProgress &progress, const ReadSharing &sharing)
{
    SharedRead shared(fd, into, size, qsizetype(std::max<qint64>(sharing.blockBytes, 1)));
    const std::function<void()> tellProgress = [&] {
        if (progress)
            progress(shared.read, size);
    };
    {
        BlockReaders readers(shared);
        readers.start(threadsFor(size, sharing.threadBytes) - 1);
        // This thread reads too, and tells the progress of all.
        readBlocks(shared, tellProgress);
        readers.join();
    }
    tellProgress();
    if (shared.end < size && shared.endFailed)
        return std::nullopt;
    return shared.end;
}
