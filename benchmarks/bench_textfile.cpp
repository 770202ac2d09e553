// Prints how fast text files are opened and saved: the text buffer's conversions alone, a load
// into a shown editor, a save, and for comparison a bare QPlainTextEdit filled with the same
// text, each in MB/s (10^6 bytes of file per second), with the peak memory. Every size runs in a
// process of its own, so that each peak belongs to one size.
//
//     bench_textfile            all sizes
//     bench_textfile 20         only the file of 20 MB
//     bench_textfile crowded    only a small save into folders of many files, where each save
//                               looks for its own leftover temporary files

#include "CodePage.h"
#include "SampleLines.h"
#include "TMemo.h"
#include "TextBuffer.h"
#include "TextFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include <sys/resource.h>

namespace {

constexpr int sizesInMb[] = {1, 20, 100};
constexpr int columns = 80;
constexpr int conversionRuns = 5;
constexpr int fillRounds = 2;
constexpr double bytesPerMb = 1e6;

// Lines of 80 columns of words, with CR LF breaks, up to the given size.
QByteArray makeFile(qsizetype size, const QByteArray &words)
{
    QByteArray file;
    file.reserve(size + columns + 2);
    SampleLines lines(words, columns);
    while (file.size() < size)
        lines.appendTo(file);
    return file;
}

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

double bestOf(int runs, const std::function<void()> &prepare, const std::function<void()> &work)
{
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        prepare();
        const double time = seconds(work);
        best = run == 0 ? time : std::min(best, time);
    }
    return best;
}

double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024 / bytesPerMb;
}

void report(const char *what, qsizetype bytes, double time)
{
    std::printf("  %-42s %9.1f MB/s  (%.3f s)\n", what, double(bytes) / bytesPerMb / time, time);
}

void showFor(QWidget &widget)
{
    widget.resize(265, 207);
    widget.show();
    QApplication::processEvents();
}

// The best time of a save of the buffer into memory, and whether it gave the file back. The room
// is made and touched before the clock starts, so that the figure is the conversion's and not the
// first touch of fresh memory, which a save to a file does not pay.
double saveIntoMemory(const TextBuffer &buffer, const CodePage &codePage, const QByteArray &file,
                      bool &same)
{
    QByteArray room(file.size(), '\0');
    qsizetype used = 0;
    bool fits = true;
    const double time = bestOf(
        conversionRuns,
        [&] {
            used = 0;
            fits = true;
        },
        [&] {
            buffer.writeFileBytes(codePage, [&](QByteArrayView block) {
                fits = fits && block.size() <= room.size() - used;
                if (!fits)
                    return;
                std::memcpy(room.data() + used, block.data(), std::size_t(block.size()));
                used += block.size();
            });
        });
    same = fits && used == file.size() && room == file;
    return time;
}

QString textOf(const QByteArray &file, const CodePage &codePage)
{
    TextBuffer buffer;
    buffer.setFileBytes(file, codePage);
    return buffer.text();
}

// The best time of a save of the buffer to a file as the program saves in that code page, flushed
// to the disk, and whether the file holds what was expected.
double saveToFile(const TextBuffer &buffer, const CodePage &codePage, const QString &path,
                  const QByteArray &file, bool &same)
{
    const QByteArray before = CodePage::system().name();
    CodePage::setSystem(codePage.name());
    const double time = bestOf(
        conversionRuns, [] {}, [&] { writeTextFile(buffer, path); });
    CodePage::setSystem(before);
    QFile saved(path);
    same = saved.open(QIODevice::ReadOnly) && saved.readAll() == file;
    saved.remove();
    return time;
}

void measureConversion(const char *what, const QByteArray &file, const CodePage &codePage,
                       const QString &path)
{
    // A load owns the bytes it has read, so the copy is made before the clock starts.
    QByteArray read;
    TextBuffer loaded;
    const double load = bestOf(
        conversionRuns, [&] { read = QByteArray(file.constData(), file.size()); },
        [&] { loaded.setFileBytes(std::move(read), codePage); });
    QString text;
    const double decode = bestOf(
        conversionRuns, [&] { text.clear(); }, [&] { text = loaded.text(); });
    bool uneditedSame = false;
    const double unedited = saveIntoMemory(loaded, codePage, file, uneditedSame);
    // Text that was typed or pasted has no bytes of the file behind it: all of it is encoded.
    // Each copy goes as soon as it has served, so that the conversions do not raise the peak
    // memory reported for the editor below.
    loaded = TextBuffer();
    TextBuffer typed;
    typed.setText(text);
    text.clear();
    bool typedSame = false;
    const double encode = saveIntoMemory(typed, codePage, file, typedSame);
    bool savedSame = false;
    const double saved = saveToFile(typed, codePage, path, file, savedSame);
    if (!uneditedSame || !typedSame || !savedSame)
        std::printf("  conversion does not give the file back!\n");
    std::printf("  conversion of %s text:\n", what);
    report("bytes to buffer (count lines, units)", file.size(), load);
    report("buffer to text (decode, CR LF to LF)", file.size(), decode);
    report("unedited buffer to bytes", file.size(), unedited);
    report("typed text to bytes (encode, LF to CR LF)", file.size(), encode);
    report("typed text saved (writeTextFile, fsync)", file.size(), saved);
}

// A save lists its folder for the temporary files a killed save left behind: its cost in a
// folder that holds many files.
int measureCrowdedFolders()
{
    constexpr int saves = 20;
    std::printf("a save of 1 kB, best of %d, into a folder that holds other files:\n", saves);
    for (const int others : {0, 1000, 10000, 100000}) {
        QTemporaryDir folder;
        for (int other = 0; other < others; ++other) {
            QFile file(folder.filePath(QStringLiteral("other%1.txt").arg(other)));
            if (!file.open(QIODevice::WriteOnly))
                return 1;
        }
        const QString path = folder.filePath(QStringLiteral("saved.txt"));
        TextBuffer text;
        text.setText(QString(1000, u'x'));
        const double save = bestOf(
            saves, [] {}, [&] { writeTextFile(text, path); });
        std::printf("  %6d other files  %8.3f ms\n", others, save * 1e3);
    }
    std::printf("\n");
    return 0;
}

int measure(int sizeInMb)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.txt"));
    const qsizetype size = qsizetype(sizeInMb * bytesPerMb);
    const QByteArray file =
        makeFile(size, "lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "
                       "tempor incididunt ut labore et dolore magna aliqua.");
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
            return 1;
    }
    CodePage::setSystem("UTF-8");
    std::printf("%d MB, %lld lines of %d columns with CR LF breaks:\n", sizeInMb,
                static_cast<long long>(file.count('\n')), columns);
    const CodePage utf8("UTF-8");
    const CodePage cp1251("windows-1251");
    const QString converted = folder.filePath(QStringLiteral("converted.txt"));
    measureConversion("ASCII", file, utf8, converted);
    const QByteArray cyrillic = "съешь же ещё этих мягких французских булок, да выпей чаю";
    measureConversion("Cyrillic UTF-8", makeFile(size, cyrillic), utf8, converted);
    measureConversion("Cyrillic windows-1251",
                      makeFile(size, cp1251.encode(QString::fromUtf8(cyrillic))), cp1251,
                      converted);

    const QString text = textOf(file, CodePage::system());
    double load = 0;
    double save = 0;
    double bare = 0;
    double peakAfterOurs = 0;
    for (int round = 0; round < fillRounds; ++round) {
        auto ours = [&] {
            TMemo memo;
            showFor(memo);
            const double loaded = seconds([&] {
                LoadTextFile(memo, path);
                QApplication::processEvents();
            });
            const double saved =
                seconds([&] { SaveTextFile(memo, folder.filePath(QStringLiteral("saved.txt"))); });
            load = round == 0 ? loaded : std::min(load, loaded);
            save = round == 0 ? saved : std::min(save, saved);
            if (round == 0)
                peakAfterOurs = peakMb();
        };
        auto qtAlone = [&] {
            QPlainTextEdit edit;
            edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
            showFor(edit);
            const double filled = seconds([&] {
                edit.setPlainText(text);
                QApplication::processEvents();
            });
            bare = round == 0 ? filled : std::min(bare, filled);
        };
        // Each goes first once, so that neither profits from memory the other has touched.
        if (round % 2 == 0) {
            ours();
            qtAlone();
        } else {
            qtAlone();
            ours();
        }
    }
    std::printf("  editor (best of %d):\n", fillRounds);
    report("open into a shown TMemo (LoadTextFile)", file.size(), load);
    report("bare QPlainTextEdit::setPlainText", file.size(), bare);
    report("save (SaveTextFile, with fsync)", file.size(), save);
    std::printf("  open takes %.0f%% of the bare fill's time\n", 100 * load / bare);
    std::printf("  peak memory after the first open and save: %.0f MB (file %d MB)\n\n",
                peakAfterOurs, sizeInMb);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1 && arguments.at(1) == u"crowded")
        return measureCrowdedFolders();
    if (arguments.size() > 1)
        return measure(arguments.at(1).toInt());
    if (measureCrowdedFolders() != 0)
        return 1;
    for (const int size : sizesInMb) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QApplication::applicationFilePath(), {QString::number(size)});
        if (!run.waitForFinished(-1) || run.exitCode() != 0)
            return 1;
    }
    return 0;
}
