// Prints how the editor copes with large files: the time until a shown memo holds the file and
// has painted it, the peak memory of the process, the time from 200 Page Down pressed at once to
// their pixels, and the time from a key typed at the end of the text to its pixels, as the median
// and the slowest of a run of keystrokes; the same for keys that mark about the whole text and for
// moves by words, and the time of Select All and of deleting all of it after, also with assistive
// technology listening. Every file runs in a process of its own, so that each peak belongs to one
// file.
//
//     bench_editor            all files
//     bench_editor NAME       only one: lines100, lines20, wide20 or line50
//     bench_editor marks      only the screen full of marks
//     bench_editor inside     only keys typed inside long lines
//     bench_editor inside W   only those in the texts whose name holds W, as "marks"
//
// Run it with QT_QPA_PLATFORM=xcb under an X server to include the X11 primary selection.
//
// It begins with the time the editor takes to lay out one segment of a long line, of words, of
// letters without spaces and of words joined by hyphens, which a keystroke in such a line lays
// out again only in pieces around the key; and with the time it takes to paint a screen full of
// the units it shows as marks; then with the time from a key typed inside a long line to its
// pixels, in lines of words, of words run together, and in long runs of units without width and
// of combining marks, and what the memory grew by over the keys.

#include "TMemo.h"
#include "TextBuffer.h"
#include "TextFile.h"
#include "TextLayoutCache.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qsizetype mib = 1024 * 1024;
constexpr int keystrokes = 200;
constexpr int wordMovesTimed = 20;
constexpr int pageTurns = 200;

struct Sample {
    const char *name;
    const char *what;
    qsizetype size;
    // Characters in a line, none for a line without spaces.
    int columns;
};

constexpr Sample samples[] = {
    {"lines100", "100 MiB of 80-column lines", 100 * mib, 80},
    {"lines20", "20 MiB of 80-column lines", 20 * mib, 80},
    {"wide20", "20 MiB of 100 KiB lines", 20 * mib, 100 * 1024},
    {"line50", "one line of 50 MiB without spaces", 50 * mib, 0},
};

// Words in lines of the given width with CR LF breaks, or one run of letters.
QByteArray makeFile(const Sample &sample)
{
    if (sample.columns == 0)
        return QByteArray(sample.size, 'x');
    const QByteArray words("lorem ipsum dolor sit amet consectetur adipiscing elit sed do ");
    QByteArray line;
    while (line.size() < sample.columns)
        line += words;
    line.truncate(sample.columns);
    line += "\r\n";
    QByteArray file;
    file.reserve(sample.size + line.size());
    while (file.size() < sample.size)
        file += line;
    file.chop(2);
    return file;
}

// The high-water mark of the resident memory of this process since its start: unlike the
// resource usage, it does not take over the peak of the process that started it.
double peakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() * 1024 / 1e6;
    }
    return 0;
}

double millisecondsOf(QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

qsizetype accessibleNotices = 0;
qsizetype largestAccessibleText = 0;

// Stands for the bridge to the accessibility bus, which sends the text of each notice on.
void noteAccessibleText(QAccessibleEvent *event)
{
    qsizetype size = -1;
    if (event->type() == QAccessible::TextRemoved)
        size = static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved().size();
    else if (event->type() == QAccessible::TextInserted)
        size = static_cast<QAccessibleTextInsertEvent *>(event)->textInserted().size();
    else if (event->type() == QAccessible::TextUpdated)
        size = static_cast<QAccessibleTextUpdateEvent *>(event)->textRemoved().size() +
               static_cast<QAccessibleTextUpdateEvent *>(event)->textInserted().size();
    if (size < 0)
        return;
    ++accessibleNotices;
    largestAccessibleText = std::max(largestAccessibleText, size);
}

void press(int key, Qt::KeyboardModifiers modifiers, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(QApplication::focusWidget(), &release);
}

bool writeFile(const Sample &sample, const QString &path)
{
    const QByteArray bytes = makeFile(sample);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file was written by another process, so that the peak is the open's alone; it is in the
// page cache, as for a second open.
int measure(const Sample &sample, const QString &path)
{
    const double peakBefore = peakMb();

    QElapsedTimer timer;
    timer.start();
    TMemo memo;
    memo.resize(800, 600);
    memo.show();
    LoadTextFile(memo, path);
    QApplication::processEvents();
    memo.repaint();
    const double ready = millisecondsOf(timer);
    const double peak = peakMb();

    memo.activateWindow();
    memo.setFocus();
    QApplication::processEvents();
    // Page Down pressed faster than the screen is painted, as queued key repeats come: the rows
    // passed over are never shown.
    timer.restart();
    for (int i = 0; i < pageTurns; ++i)
        press(Qt::Key_PageDown, Qt::NoModifier);
    QApplication::processEvents();
    const double pagesTurned = millisecondsOf(timer);
    press(Qt::Key_End, Qt::ControlModifier);
    memo.repaint();
    std::vector<double> times;
    for (int i = 0; i < keystrokes; ++i) {
        timer.restart();
        press(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        // What the key made the editor repaint, as the event loop paints it.
        QApplication::processEvents();
        times.push_back(millisecondsOf(timer));
    }
    std::sort(times.begin(), times.end());
    // Marking from the end to the start and then less of it, each key changing a selection of
    // about the whole text: on X11 each is also the primary selection.
    std::vector<double> marking;
    for (const int key : {Qt::Key_Home, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right}) {
        timer.restart();
        press(key,
              Qt::ShiftModifier | (key == Qt::Key_Home ? Qt::ControlModifier : Qt::NoModifier));
        QApplication::processEvents();
        marking.push_back(millisecondsOf(timer));
    }
    std::sort(marking.begin(), marking.end());
    // Back and forth by words from the end: in a run without white space each move reads as far
    // as a move by words reaches.
    press(Qt::Key_End, Qt::ControlModifier);
    std::vector<double> wordMoves;
    for (int i = 0; i < wordMovesTimed; ++i) {
        timer.restart();
        press(i % 2 == 0 ? Qt::Key_Left : Qt::Key_Right, Qt::ControlModifier);
        QApplication::processEvents();
        wordMoves.push_back(millisecondsOf(timer));
    }
    std::sort(wordMoves.begin(), wordMoves.end());
    // Before the check below takes a copy of the whole text.
    const double markedPeak = peakMb();
    // Select All offers all of the text as the primary selection, which is read only when asked
    // for, and kept in a part that shares the file's bytes when the text changes: the Delete
    // that follows pays for that.
    timer.restart();
    press(Qt::Key_A, Qt::ControlModifier);
    QApplication::processEvents();
    const double selectAll = millisecondsOf(timer);
    timer.restart();
    press(Qt::Key_Delete, Qt::NoModifier);
    QApplication::processEvents();
    const double deleteAll = millisecondsOf(timer);
    const double deletedPeak = peakMb();
    const bool deleted = memo.lineCount() == 1 && memo.text().isEmpty();
    press(Qt::Key_Z, Qt::ControlModifier);
    const bool typed = memo.lineCount() > 0 && memo.text().endsWith(QString(keystrokes, u'x'));
    // Again with assistive technology listening, which is told what went: under an X server
    // with an accessibility bus, QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
    const bool accessible = QAccessible::isActive();
    QAccessible::installUpdateHandler(noteAccessibleText);
    press(Qt::Key_A, Qt::ControlModifier);
    timer.restart();
    press(Qt::Key_Delete, Qt::NoModifier);
    QApplication::processEvents();
    const double deleteAllTold = millisecondsOf(timer);

    std::printf("%s:\n", sample.what);
    std::printf("  ready to type, shown and painted   %8.0f ms\n", ready);
    std::printf("  peak memory                        %8.0f MB (%.0f MB before the open)\n", peak,
                peakBefore);
    std::printf("  %d Page Down at once, to pixels   %8.2f ms\n", pageTurns, pagesTurned);
    std::printf("  keystroke at the end, to pixels    %8.2f ms median, %.2f ms slowest%s\n",
                times[times.size() / 2], times.back(), typed ? "" : " (NOT TYPED)");
    std::printf("  key marking about all of it        %8.2f ms median, %.2f ms slowest%s\n",
                marking[marking.size() / 2], marking.back(),
                QGuiApplication::clipboard()->supportsSelection() ? ""
                                                                  : " (no primary selection here)");
    std::printf("  key moving by words at the end     %8.2f ms median, %.2f ms slowest\n",
                wordMoves[wordMoves.size() / 2], wordMoves.back());
    std::printf("  peak memory after marking          %8.0f MB\n", markedPeak);
    std::printf("  select all                         %8.2f ms\n", selectAll);
    std::printf("  delete all of it after select all  %8.2f ms%s\n", deleteAll,
                deleted ? "" : " (NOT DELETED)");
    std::printf("  peak memory after the delete       %8.0f MB\n", deletedPeak);
    if (accessible)
        std::printf("  delete all, assistive technology   %8.2f ms, %lld notices, the largest of "
                    "%lld units\n",
                    deleteAllTold, static_cast<long long>(accessibleNotices),
                    static_cast<long long>(largestAccessibleText));
    std::printf("\n");
    return typed && deleted ? 0 : 1;
}

void measureSegment(const char *what, const QString &text)
{
    TextBuffer buffer;
    buffer.setText(text);
    TextLayoutCache layouts(buffer);
    layouts.setFont(QApplication::font());
    layouts.setWidth(780);
    std::vector<double> times;
    QElapsedTimer timer;
    for (int index = 0; index < layouts.segmentCount(0); ++index) {
        timer.restart();
        layouts.segment(0, index);
        times.push_back(millisecondsOf(timer));
    }
    std::sort(times.begin(), times.end());
    std::printf("one segment of a long line (%d units) of %s, laid out   %6.2f ms median, %.2f ms "
                "slowest\n",
                TextLayoutCache::segmentLength, what, times[times.size() / 2], times.back());
}

void measureSegments()
{
    const qsizetype length = 16 * qsizetype(TextLayoutCache::segmentLength);
    QString words = QStringLiteral("lorem ipsum dolor sit amet consectetur adipiscing elit ");
    words = words.repeated(length / words.size() + 1);
    words.truncate(length);
    measureSegment("words", words);
    measureSegment("letters", QString(length, u'x'));
    measureSegment("hyphenated words", QString(words).replace(u' ', u'-'));
    std::printf("\n");
}

// Lines of nothing but units shown as marks: a lone CR, a line separator, a byte that was no
// text, a non-character and control characters.
QString screenOfMarks()
{
    QString line;
    while (line.size() < 120)
        line += QStringLiteral("\r\u2028") + QChar(0xDC9F) + QStringLiteral("\uFDD0") + QChar(0) +
                QChar(0x1B) + QChar(0x7F);
    return QStringList(60, line).join(u'\n');
}

void measureMarks()
{
    TMemo memo;
    memo.resize(800, 600);
    memo.setText(screenOfMarks());
    memo.show();
    QApplication::processEvents();
    std::vector<double> laidOut;
    std::vector<double> painted;
    QElapsedTimer timer;
    for (int i = 0; i < 20; ++i) {
        // A change of the font lays out every line anew; a grab paints every row of the window.
        QFont font = memo.font();
        font.setPointSizeF(font.pointSizeF() + (i % 2 ? 0.5 : -0.5));
        timer.restart();
        memo.setFont(font);
        memo.grab();
        laidOut.push_back(millisecondsOf(timer));
        timer.restart();
        memo.grab();
        painted.push_back(millisecondsOf(timer));
    }
    std::sort(laidOut.begin(), laidOut.end());
    std::sort(painted.begin(), painted.end());
    std::printf("a screen full of marks (800 x 600), laid out and painted   %6.2f ms median, "
                "%.2f ms slowest\n",
                laidOut[laidOut.size() / 2], laidOut.back());
    std::printf("a screen full of marks (800 x 600), painted again        %6.2f ms median, "
                "%.2f ms slowest\n\n",
                painted[painted.size() / 2], painted.back());
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() * 1024 / 1e6;
    }
    return 0;
}

// Keys typed inside a long line, each timed to its pixels, and what the memory grew by over
// them: the line is shown in a window of the size the X11 benchmarks use, with the caret at
// `at`.
void measureKeysInside(const char *what, const QString &text, qint64 at)
{
    TMemo memo;
    memo.resize(960, 768);
    memo.setText(text);
    memo.show();
    memo.activateWindow();
    memo.setFocus();
    memo.select(at, at);
    QApplication::processEvents();
    memo.repaint();
    const double residentBefore = residentMb();
    std::vector<double> times;
    QElapsedTimer timer;
    const QString typed = QStringLiteral("the quick brown fox jumps over the lazy dog ");
    for (int i = 0; i < keystrokes; ++i) {
        const QChar letter = typed.at(i % typed.size());
        timer.restart();
        press(letter == u' ' ? Qt::Key_Space : Qt::Key_A + (letter.unicode() - u'a'),
              Qt::NoModifier, letter);
        QApplication::processEvents();
        times.push_back(millisecondsOf(timer));
    }
    const double grown = residentMb() - residentBefore;
    std::sort(times.begin(), times.end());
    std::printf("a key inside %-52s %6.2f ms median, %.2f ms slowest, memory %+.1f MB\n", what,
                times[times.size() / 2], times.back(), grown);
}

void measureKeysInsideLines(const QString &only)
{
    QString words = QStringLiteral("lorem ipsum dolor sit amet consectetur adipiscing elit ");
    const auto repeated = [](const QString &piece, qsizetype length) {
        QString text = piece.repeated(length / piece.size() + 1);
        text.truncate(length);
        return text;
    };
    const auto measure = [&only](const char *what, const QString &text, qint64 at) {
        if (QString::fromLatin1(what).contains(only))
            measureKeysInside(what, text, at);
    };
    const qsizetype kib = 1024;
    // Ten rows down, as the X11 benchmark types.
    measure("a line of 100 KiB of words", repeated(words, 100 * kib), 900);
    QString joined = words;
    joined.remove(u' ');
    measure("the middle of a line of 50 MiB of words run together", repeated(joined, 50 * mib),
            25 * mib);
    measure("a run of 100 KiB of U+FEFF", repeated(QStringLiteral("\uFEFF"), 100 * kib), 50 * kib);
    measure("a run of 100 KiB of combining marks",
            QLatin1Char('e') + repeated(QStringLiteral("\u0301"), 100 * kib), 50 * kib);
    measure("a run of 100 KiB of letters and marks", repeated(QStringLiteral("e\u0301"), 100 * kib),
            50 * kib);
    std::printf("\n");
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 2) {
        for (const Sample &sample : samples) {
            if (arguments.at(1) == QLatin1String(sample.name))
                return measure(sample, arguments.at(2));
        }
    }
    if (arguments.size() == 2 && arguments.at(1) == QLatin1String("marks")) {
        measureMarks();
        return 0;
    }
    if (arguments.size() <= 3 && arguments.size() >= 2 &&
        arguments.at(1) == QLatin1String("inside")) {
        measureKeysInsideLines(arguments.value(2));
        return 0;
    }
    if (arguments.size() == 1) {
        measureSegments();
        measureMarks();
        measureKeysInsideLines({});
        // Before the figures of the processes below.
        std::fflush(stdout);
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("file.txt"));
    bool named = false;
    for (const Sample &sample : samples) {
        if (arguments.size() > 1 && arguments.at(1) != QLatin1String(sample.name))
            continue;
        named = true;
        if (!writeFile(sample, path))
            return 1;
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QApplication::applicationFilePath(), {QLatin1String(sample.name), path});
        if (!run.waitForFinished(-1) || run.exitCode() != 0)
            return 1;
    }
    if (!named)
        std::fprintf(stderr, "no such file: %s\n", qPrintable(arguments.at(1)));
    return named ? 0 : 2;
}
