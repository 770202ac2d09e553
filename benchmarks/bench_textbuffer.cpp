// Prints how fast the text buffer takes in a file and what it costs: reading the file from the
// page cache, building the buffer, the peak memory (VmHWM), lookups of lines and positions,
// random edits, and saving the file again, unedited and edited. Each file is loaded in a
// process of its own, so that each peak belongs to one file.
//
//     bench_textbuffer            20 and 100 MiB, in UTF-8 and in windows-1251
//     bench_textbuffer --huge     the same and a file of 3 GiB in UTF-8
//     bench_textbuffer --tree     the shape of the tree of pieces after a million random edits
//     bench_textbuffer --line     one line of 50 MiB without a line feed, in UTF-8 and in the
//                                 code pages of several bytes a character, ICU's and the C
//                                 library's

#include "CodePage.h"
#include "SampleLines.h"
#include "TextBuffer.h"
#include "TextFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 mebibyte = 1024 * 1024;
constexpr qint64 sizesInMib[] = {20, 100};
constexpr qint64 hugeSizeInMib = 3 * 1024;
constexpr int columns = 80;
constexpr int lookups = 100000;
constexpr int edits = 10000;
constexpr qint64 writeBlock = 8 * mebibyte;
constexpr qint64 treeFileMib = 100;
constexpr int treeEdits = 1000000;
constexpr qint64 lineFileMib = 50;
constexpr qint64 lineReadUnits = 1000;
constexpr int lineLoads = 5;

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// The process's peak resident memory, as the kernel counts it.
double peakMib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line reads like "VmHWM: 20480 kB": cutting the six characters of the label, trimming
        // and taking the first word leaves 20480, which is 20 MiB. The mark does not fall when
        // memory is freed, so callers must read it before later work raises it.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
    }
    return 0;
}

// Lines of 80 columns of words with CR LF breaks, written block by block up to the size.
bool writeFile(const QString &path, qint64 size, const QByteArray &words)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    SampleLines lines(words, columns);
    QByteArray block;
    qint64 written = 0;
    while (written < size) {
        block.clear();
        // Both limits are tested before an append, so the last line is written whole and the file
        // may end a little past size; measure therefore counts the bytes it reads.
        while (block.size() < writeBlock && written + block.size() < size)
            lines.appendTo(block);
        if (file.write(block) != block.size())
            return false;
        written += block.size();
    }
    return true;
}

// The start, then the words again and again, with no line feed, up to the size.
bool writeLineFile(const QString &path, qint64 size, const QByteArray &start,
                   const QByteArray &words)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(start) != start.size())
        return false;
    QByteArray block;
    while (block.size() < writeBlock)
        block += words;
    for (qint64 written = start.size(); written < size; written += block.size()) {
        const QByteArrayView part =
            QByteArrayView(block).first(std::min(block.size(), size - written));
        if (file.write(part.data(), part.size()) != part.size())
            return false;
    }
    return true;
}

QByteArray readFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0)
        return QByteArray();
    // Left uninitialized, since the reads overwrite it and filling it first would add to the time
    // measured.
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // One read on Linux returns at most 2147479552 bytes, so the file of 3 GiB needs at least
        // two: 1073745920 bytes remain after a full first one.
        const ssize_t got = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before the size fstat gave; the truncate below then drops the
        // unfilled tail, as it does after an error.
        if (got <= 0)
            break;
        done += got;
    }
    ::close(fd);
    bytes.truncate(done);
    return bytes;
}

// Writes the buffer's file bytes to a file as a save does, flushed to the disk; returns how many.
qint64 save(const TextBuffer &buffer, const QString &path)
{
    writeTextFile(buffer, path);
    return QFile(path).size();
}

void report(const char *what, double time, qint64 bytes)
{
    std::printf("  %-34s %8.3f s  %8.0f MiB/s\n", what, time, double(bytes) / mebibyte / time);
}

void reportEach(const char *what, double time, int count)
{
    std::printf("  %-34s %8.2f us each\n", what, time / count * 1e6);
}

int measure(const QString &path, const QByteArray &codePageName)
{
    const CodePage codePage(codePageName);
    // readTextFile and writeTextFile are given no code page, so the system one is set to that of
    // the file before either runs.
    CodePage::setSystem(codePageName);
    const double peakBefore = peakMib();
    double load = 0;
    {
        // This load comes first and its buffer is gone before the second one is built: the peak
        // read after the block then covers a single readTextFile, not the copies made below.
        TextBuffer loaded;
        load = seconds([&] { readTextFile(loaded, path); });
    }
    const double peakLoaded = peakMib();
    QByteArray bytes;
    // By now readTextFile has been through the file, so its pages are normally in the cache and
    // this times copying rather than the disk.
    const double read = seconds([&] { bytes = readFile(path); });
    const qint64 size = bytes.size();
    TextBuffer buffer;
    // The bytes are moved in to spare a copy, which is why size is taken beforehand.
    const double build = seconds([&] { buffer.setFileBytes(std::move(bytes), codePage); });
    std::printf("%.0f MiB of %d-column CR LF lines in %s, %lld lines:\n", double(size) / mebibyte,
                columns, codePageName.constData(), static_cast<long long>(buffer.lineCount()));
    report("read from the page cache", read, size);
    report("build the buffer", build, size);
    report("load (readTextFile)", load, size);
    std::printf("  peak memory after the load         %8.1f MiB (%.2f x the file, %.1f MiB "
                "before)\n",
                peakLoaded, (peakLoaded - peakBefore) * mebibyte / double(size), peakBefore);

    // A fixed seed gives the same sequence of random numbers in each run, which keeps the figures
    // comparable.
    QRandomGenerator random(1);
    const qint64 lines = buffer.lineCount();
    const qint64 length = buffer.length();
    // Results are added up and printed at the end so that the compiler cannot drop the timed calls
    // as unused.
    qint64 sum = 0;
    reportEach("lineStart of a random line", seconds([&] {
                   for (int i = 0; i < lookups; ++i)
                       sum += buffer.lineStart(qint64(random.bounded(quint64(lines))));
               }),
               lookups);
    reportEach("lineAt of a random position", seconds([&] {
                   for (int i = 0; i < lookups; ++i)
                       sum += buffer.lineAt(qint64(random.bounded(quint64(length))));
               }),
               lookups);
    reportEach("text of a random line", seconds([&] {
                   for (int i = 0; i < lookups; ++i) {
                       const qint64 line = qint64(random.bounded(quint64(lines)));
                       sum += buffer.text(buffer.lineStart(line), buffer.lineLength(line)).size();
                   }
               }),
               lookups);
    reportEach("text of 50 lines from a random one", seconds([&] {
                   for (int i = 0; i < lookups / 10; ++i) {
                       const qint64 first = qint64(random.bounded(quint64(lines)));
                       const qint64 start = buffer.lineStart(first);
                       sum += buffer.text(start, buffer.lineStart(first + 50) - start).size();
                   }
               }),
               lookups / 10);

    const QString saved = path + QStringLiteral(".saved");
    qint64 written = 0;
    double time = seconds([&] { written = save(buffer, saved); });
    report("save unedited (writeTextFile)", time, written);
    // cmp runs as a process of its own, so the comparison adds neither file to this process's
    // peak. An exit code other than 0 counts as a difference, also when cmp cannot be started.
    const bool same =
        QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), path, saved}) == 0;
    std::printf("  unedited save gives the file back: %s\n", same ? "yes" : "NO");

    reportEach("random edit (typing)", seconds([&] {
                   for (int i = 0; i < edits; ++i) {
                       // The length is asked anew for each edit because edits change it. Rounds 0,
                       // 3, 6 and so on replace one character, the others only insert: 3334 and
                       // 6666 of the 10000.
                       const qint64 at = qint64(random.bounded(quint64(buffer.length())));
                       buffer.replace(at, i % 3 == 0 ? 1 : 0, u"x", TextBuffer::EditKind::typing);
                   }
               }),
               edits);
    reportEach("undo", seconds([&] {
                   for (int i = 0; i < edits; ++i)
                       buffer.undo();
               }),
               edits);
    // Redoing as often as was undone brings the edits back, so the lookups and the save below work
    // on an edited buffer.
    reportEach("redo", seconds([&] {
                   for (int i = 0; i < edits; ++i)
                       buffer.redo();
               }),
               edits);
    reportEach("lineStart after the edits", seconds([&] {
                   for (int i = 0; i < lookups; ++i)
                       sum += buffer.lineStart(qint64(random.bounded(quint64(lines))));
               }),
               lookups);
    time = seconds([&] { written = save(buffer, saved); });
    report("save after the edits (writeTextFile)", time, written);
    QFile::remove(saved);
    std::printf("  peak memory at the end             %8.1f MiB\n", peakMib());
    // Last, since it is the one allocation of the whole text.
    report("the whole text (text())", seconds([&] { sum += buffer.text().size(); }), size);
    std::printf("  (checksum %lld)\n\n", static_cast<long long>(sum));
    return 0;
}

// A file of one line: the load, its memory, reads of short stretches all over it and a save.
int measureLine(const QString &path, const QByteArray &codePageName)
{
    CodePage::setSystem(codePageName);
    const double peakBefore = peakMib();
    TextBuffer buffer;
    double load = seconds([&] { readTextFile(buffer, path); });
    const double peakLoaded = peakMib();
    // The best of a few loads: one load of a line is over in a tenth of a second, as long as a
    // moment of a busy machine.
    for (int run = 1; run < lineLoads; ++run) {
        TextBuffer again;
        load = std::min(load, seconds([&] { readTextFile(again, path); }));
    }
    const qint64 size = QFile(path).size();
    std::printf("one line of %.0f MiB in %s, %lld units, %lld pieces:\n", double(size) / mebibyte,
                codePageName.constData(), static_cast<long long>(buffer.length()),
                static_cast<long long>(buffer.treeShape().pieces));
    report("load (readTextFile), best of 5", load, size);
    std::printf("  peak memory after the load         %8.1f MiB (%.2f x the file, %.1f MiB "
                "before)\n",
                peakLoaded, (peakLoaded - peakBefore) * mebibyte / double(size), peakBefore);
    QRandomGenerator random(1);
    qint64 sum = 0;
    reportEach("text of 1000 units at random", seconds([&] {
                   for (int i = 0; i < lookups / 100; ++i) {
                       const qint64 at =
                           qint64(random.bounded(quint64(buffer.length() - lineReadUnits)));
                       sum += buffer.text(at, lineReadUnits).size();
                   }
               }),
               lookups / 100);
    const QString saved = path + QStringLiteral(".saved");
    qint64 written = 0;
    const double time = seconds([&] { written = save(buffer, saved); });
    report("save unedited (writeTextFile)", time, written);
    const bool same =
        QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), path, saved}) == 0;
    std::printf("  unedited save gives the file back: %s\n", same ? "yes" : "NO");
    QFile::remove(saved);
    std::printf("  peak memory at the end             %8.1f MiB\n", peakMib());
    std::printf("  (checksum %lld)\n\n", static_cast<long long>(sum));
    return 0;
}

// The same words in each code page, as one line.
int measureLines()
{
    const QString chinese = QStringLiteral(
        "天地玄黄，宇宙洪荒。日月盈昃，辰宿列张。寒来暑往，秋收冬藏。闰余成岁，律吕调阳。");
    const QString japanese = QStringLiteral("いろはにほへとちりぬるをわかよたれそつねならむうゐのお"
                                            "くやまけふこえてあさきゆめみしゑひもせす。");
    // One letter first puts every character of two bytes off the even offsets where the
    // load's parts begin, which it reads from there first.
    const struct {
        const char *codePage;
        QByteArray start;
        QString words;
    } runs[] = {{"UTF-8", "", chinese},        {"GB18030", "", chinese},
                {"GB18030", "a", chinese},     {"Shift_JIS", "", japanese},
                {"Shift_JIS", "a", japanese},  {"EUC-JP", "", japanese},
                {"EUC-JISX0213", "", japanese}};
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("line.txt"));
    for (const auto &run : runs) {
        if (!run.start.isEmpty())
            std::printf("after \"%s\":\n", run.start.constData());
        std::fflush(stdout);
        if (!writeLineFile(path, lineFileMib * mebibyte, run.start,
                           CodePage(run.codePage).encode(run.words)))
            return 1;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("line"), path, QString::fromLatin1(run.codePage)});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return 1;
    }
    return 0;
}

void reportShape(const char *when, const TextBuffer &buffer)
{
    const TextBuffer::TreeShape shape = buffer.treeShape();
    std::printf("  %-34s %8lld pieces, depth %lld, %lld out of heap order%s%s\n", when,
                static_cast<long long>(shape.pieces), static_cast<long long>(shape.depth),
                static_cast<long long>(shape.outOfHeapOrder), shape.fault.isEmpty() ? "" : ": ",
                qPrintable(shape.fault));
}

// Random typing, deleting and replacing all over a large file, as a long session of edits
// leaves the tree.
int measureTree(const QByteArray &words)
{
    QByteArray bytes;
    SampleLines lines(words, columns);
    while (bytes.size() < treeFileMib * mebibyte)
        lines.appendTo(bytes);
    TextBuffer buffer;
    buffer.setFileBytes(std::move(bytes), CodePage("UTF-8"));
    std::printf("%lld MiB of %d-column lines, %d random edits:\n",
                static_cast<long long>(treeFileMib), columns, treeEdits);
    reportShape("tree after the load", buffer);
    QRandomGenerator random(1);
    const double time = seconds([&] {
        for (int i = 0; i < treeEdits; ++i) {
            const qint64 at = qint64(random.bounded(quint64(buffer.length())));
            const qint64 removed = std::min<qint64>(buffer.length() - at, random.bounded(3));
            buffer.replace(at, removed, QStringView(u"xy").left(random.bounded(3)));
        }
    });
    reportEach("random edit", time, treeEdits);
    reportShape("tree after the edits", buffer);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments.at(1) == u"load")
        return measure(arguments.at(2), arguments.at(3).toLatin1());
    if (arguments.size() == 4 && arguments.at(1) == u"line")
        return measureLine(arguments.at(2), arguments.at(3).toLatin1());
    if (arguments.contains(QStringLiteral("--line")))
        return measureLines();

    const QByteArray latin = "lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "
                             "eiusmod tempor incididunt ut labore et dolore magna aliqua.";
    if (arguments.contains(QStringLiteral("--tree")))
        return measureTree(latin);
    const QByteArray cyrillic = "съешь же ещё этих мягких французских булок, да выпей чаю";
    const QByteArray cp1251 = CodePage("windows-1251").encode(QString::fromUtf8(cyrillic));
    struct Run {
        qint64 sizeInMib;
        QByteArray codePage;
        QByteArray words;
    };
    QList<Run> runs;
    for (const qint64 size : sizesInMib) {
        runs.append({size, "UTF-8", latin});
        runs.append({size, "windows-1251", cp1251});
    }
    if (arguments.contains(QStringLiteral("--huge")))
        runs.append({hugeSizeInMib, "UTF-8", latin});

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.txt"));
    for (const Run &run : runs) {
        if (!writeFile(path, run.sizeInMib * mebibyte, run.words))
            return 1;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("load"), path, QString::fromLatin1(run.codePage)});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return 1;
    }
    return 0;
}
