#include "TestSupport.h"
#include "TextView.h"

#include <QSet>
#include <QStyleHints>

#include <cmath>
#include <memory>

// The view on a screen whose pixels are smaller than the program's own (QT_SCALE_FACTOR, which
// the test is run at), read from the pixels it draws as a person sees them and clicked at
// device pixels as a pointer is.
namespace {

// A box of device pixels, both ends inside it.
struct Pixels {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;

    bool isEmpty() const { return right < left; }
    int width() const { return right - left + 1; }
    void add(int x, int y)
    {
        if (isEmpty()) {
            *this = {x, y, x, y};
            return;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

QRgb inverted(QRgb pixel)
{
    return qRgb(255 - qRed(pixel), 255 - qGreen(pixel), 255 - qBlue(pixel));
}

// Empty rows after the row a test reads, for the caret to stand apart from it at the end.
constexpr char16_t belowRows[] = u"\n\n\n";

// The pixels of another colour than around that join the one at start, side to side or top to
// bottom, inside within.
Pixels pixelsJoinedTo(const QImage &image, QPoint start, QRgb around, const QRect &within)
{
    Pixels joined;
    QSet<std::pair<int, int>> seen;
    QList<QPoint> next{start};
    while (!next.isEmpty()) {
        const QPoint at = next.takeLast();
        if (!within.contains(at) || image.pixel(at) == around || seen.contains({at.x(), at.y()}))
            continue;
        seen.insert({at.x(), at.y()});
        joined.add(at.x(), at.y());
        next << at + QPoint(1, 0) << at - QPoint(1, 0) << at + QPoint(0, 1) << at - QPoint(0, 1);
    }
    return joined;
}

QString describe(const QImage &image, int x, int y)
{
    return QStringLiteral("%1 at %2,%3").arg(image.pixel(x, y) & 0xffffff, 6, 16).arg(x).arg(y);
}

} // namespace

class TestTextViewScale : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void caretTakesWholePixels_data();
    void caretTakesWholePixels();
    void clickLandsOnTheCharacterUnderThePointer_data();
    void clickLandsOnTheCharacterUnderThePointer();
    void selectedRowsJoinWithoutGaps_data();
    void selectedRowsJoinWithoutGaps();
    void marksTakeWholePixels_data();
    void marksTakeWholePixels();
    void repaintsLeaveWhatAFullPaintShows_data();
    void repaintsLeaveWhatAFullPaintShows();

private:
    QImage shown() const { return m_view->viewport()->grab().toImage(); }
    // The device pixels that show the caret at position, in the row of line. Each of them shows
    // what is under it inverted, as the caret draws, or fault tells the first that does not.
    Pixels caretAt(qint64 position, int line, QString &fault);
    QRect rowPixels(int line) const;
    // A press and release of the left button with the pointer on a device pixel, whose place in
    // the program's pixels is a fraction; or with dragged, a press at the start of the view's
    // top row and the pointer moved there with the button down.
    void pointAt(QPointF devicePoint, bool dragged);

    std::unique_ptr<TextView> m_view;
    qreal m_ratio = 1;
    int m_flashTime = 0;
};

void TestTextViewScale::initTestCase()
{
    m_flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    // A caret that blinks would be missing from some of the pictures.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    bool scaled = false;
    const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&scaled);
    QVERIFY2(scaled, "run with QT_SCALE_FACTOR set");
    m_ratio = scale;
}

void TestTextViewScale::cleanupTestCase()
{
    QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
}

void TestTextViewScale::init()
{
    m_view = std::make_unique<TextView>();
    m_view->setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    m_view->resize(300, 200);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    QCOMPARE(m_view->devicePixelRatioF(), m_ratio);
}

void TestTextViewScale::cleanup()
{
    m_view.reset();
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}

// The band of device pixels of a line's row: from its top to the next row's, as laid out.
QRect TestTextViewScale::rowPixels(int line) const
{
    const qint64 start = m_view->buffer().lineStart(line);
    const QRect row = m_view->positionRect(start);
    const int top = int(std::ceil(row.top() * m_ratio));
    const int bottom = int(std::floor((row.top() + row.height()) * m_ratio)) - 1;
    return QRect(QPoint(0, top), QPoint(int(m_view->viewport()->width() * m_ratio) - 1, bottom));
}

Pixels TestTextViewScale::caretAt(qint64 position, int line, QString &fault)
{
    // Beside a caret at the end, rows below, the caret at position is what changed in the row.
    const qint64 elsewhere = m_view->buffer().length();
    m_view->setSelection(elsewhere, elsewhere);
    const QImage without = shown();
    m_view->setSelection(position, position);
    const QImage with = shown();
    Pixels caret;
    const QRect band = rowPixels(line).adjusted(0, -1, 0, 1);
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            if (with.pixel(x, y) == without.pixel(x, y))
                continue;
            caret.add(x, y);
            if (fault.isEmpty() && with.pixel(x, y) != inverted(without.pixel(x, y)))
                fault = QStringLiteral("caret at %1 blends: ").arg(position) + describe(with, x, y);
        }
    }
    // Nothing inside the box is left as it was: it is a whole bar.
    for (int y = caret.top; y <= caret.bottom; ++y) {
        for (int x = caret.left; x <= caret.right; ++x) {
            if (fault.isEmpty() && with.pixel(x, y) == without.pixel(x, y))
                fault =
                    QStringLiteral("caret at %1 has a hole: ").arg(position) + describe(with, x, y);
        }
    }
    return caret;
}

void TestTextViewScale::pointAt(QPointF devicePoint, bool dragged)
{
    QWidget *viewport = m_view->viewport();
    const auto send = [viewport](QEvent::Type type, QPointF point, Qt::MouseButton button,
                                 Qt::MouseButtons buttons) {
        QMouseEvent event(type, point, viewport->mapToGlobal(point), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    const QPointF point = devicePoint / m_ratio;
    if (dragged) {
        // A press on the selection would drag it away.
        m_view->setSelection(0, 0);
        send(QEvent::MouseButtonPress, QPointF(0, 0), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
    } else {
        send(QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
}

void TestTextViewScale::caretTakesWholePixels_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("letters of many widths") << u"Wil mix, ЖзЫ; fi!"_qs;
    QTest::newRow("marks") << u"a\u0001b\u0007\u0007c"_qs;
}

// At every position the caret is a bar of whole device pixels, as wide at one as at another, and
// as high as its row, whatever fraction of a device pixel the position falls on.
void TestTextViewScale::caretTakesWholePixels()
{
    QFETCH(QString, text);
    m_view->setText(QString(text + belowRows));
    int width = -1;
    for (qint64 position = 0; position <= text.size(); ++position) {
        QString fault;
        const Pixels caret = caretAt(position, 0, fault);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY2(!caret.isEmpty(), qPrintable(QString::number(position)));
        if (width < 0)
            width = caret.width();
        QCOMPARE(caret.width(), width);
        const QRect row = rowPixels(0);
        QVERIFY2(caret.top >= row.top() && caret.bottom <= row.bottom() + 1,
                 qPrintable(QStringLiteral("%1: %2-%3 in %4-%5")
                                .arg(position)
                                .arg(caret.top)
                                .arg(caret.bottom)
                                .arg(row.top())
                                .arg(row.bottom())));
    }
    QCOMPARE(width, std::max(1, int(std::lround(m_ratio))));
}

void TestTextViewScale::clickLandsOnTheCharacterUnderThePointer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("dragged");
    QTest::newRow("first row") << u"Wil mix, ЖзЫ; fi!"_qs << 0 << false;
    QTest::newRow("third row") << u"ab\ncd\nWil mix, ЖзЫ; fi!"_qs << 2 << false;
    QTest::newRow("marks") << u"x\na\u0001b\u0007\u0007c"_qs << 1 << false;
    QTest::newRow("dragged over the third row") << u"ab\ncd\nWil mix, ЖзЫ; fi!"_qs << 2 << true;
    QTest::newRow("dragged over marks") << u"x\na\u0001b\u0007\u0007c"_qs << 1 << true;
}

// A click on any device pixel of a row puts the caret on that row at the edge of a character
// nearest the pointer, the edge that the caret is drawn at: on the left half of a character
// before it, on its right half after it. A drag takes the selection's end there.
void TestTextViewScale::clickLandsOnTheCharacterUnderThePointer()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(bool, dragged);
    m_view->setText(QString(text + belowRows));
    const qint64 start = m_view->buffer().lineStart(line);
    const qint64 end = start + m_view->buffer().lineLength(line);
    // Where the caret shows at each position of the row: its bar starts at the pixel whose middle
    // is the first at or after the edge of the character.
    QList<qreal> edges;
    for (qint64 position = start; position <= end; ++position) {
        QString fault;
        const Pixels caret = caretAt(position, line, fault);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(!caret.isEmpty());
        edges << caret.left;
    }
    const QRect row = rowPixels(line);
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = int(edges.first()); x <= int(edges.last()); ++x) {
            const QPointF pointer(x, y);
            pointAt(pointer, dragged);
            const qint64 at = m_view->position();
            QVERIFY2(at >= start && at <= end,
                     qPrintable(QStringLiteral("%1 for %2,%3").arg(at).arg(x).arg(y)));
            qreal nearest = std::abs(edges.first() - pointer.x());
            for (const qreal edge : edges)
                nearest = std::min(nearest, std::abs(edge - pointer.x()));
            // The bar starts within half a device pixel of the edge it stands for.
            const qreal distance = std::abs(edges.at(at - start) - pointer.x());
            QVERIFY2(distance <= nearest + 1,
                     qPrintable(QStringLiteral("%1 at %2 for %3,%4, nearest %5")
                                    .arg(at)
                                    .arg(edges.at(at - start))
                                    .arg(x)
                                    .arg(y)
                                    .arg(nearest)));
        }
    }
}

void TestTextViewScale::selectedRowsJoinWithoutGaps_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("lines alike") << u"ab\nab\nab\nab\nab"_qs;
    QTest::newRow("lines with marks") << u"a\u0001\na\u0001\na\u0001\na\u0001\na\u0001"_qs;
}

// Where the selected line breaks show, one under the other, the selection is one band of the
// selection colour from the first row's top to the last break's row bottom, without a row of
// device pixels between rows or at its edges that shows some of both colours.
void TestTextViewScale::selectedRowsJoinWithoutGaps()
{
    QFETCH(QString, text);
    m_view->setText(text);
    m_view->setSelection(0, text.size());
    const QImage image = shown();
    const QRgb selected = m_view->palette().highlight().color().rgb();
    const QRgb background = m_view->palette().base().color().rgb();
    const qint64 lastBreak = m_view->buffer().lineCount() - 2;
    // Inside the space that shows the first line's break.
    const QRect lineBreak = m_view->characterRect(m_view->buffer().lineLength(0));
    const int x = int((lineBreak.left() + lineBreak.width() / 2.0) * m_ratio);
    const int top = rowPixels(0).top();
    const int bottom = rowPixels(int(lastBreak)).bottom();
    int y = 0;
    for (; y < top - 1; ++y)
        QVERIFY2(image.pixel(x, y) == background, qPrintable(describe(image, x, y)));
    // The band may start or end a device pixel beside the row's fraction, but in whole pixels.
    if (image.pixel(x, y) == background)
        ++y;
    for (; y <= bottom; ++y)
        QVERIFY2(image.pixel(x, y) == selected, qPrintable(describe(image, x, y)));
    if (image.pixel(x, y) == selected)
        ++y;
    QVERIFY2(image.pixel(x, y) == background, qPrintable(describe(image, x, y)));
}

void TestTextViewScale::marksTakeWholePixels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selected");
    QTest::newRow("marks in a row") << u"\u0001a\u0007\u0007b\u2028"_qs << false;
    QTest::newRow("marks under each other") << u"\u0001\n\u0001\n\u0001"_qs << false;
    QTest::newRow("selected") << u"a\u0001b\n\u0001"_qs << true;
}

// The box of a mark has straight edges on whole device pixels: its edge pixels, away from the
// rounded corners, are all of the box's colour, and the pixels beside them all of what is
// around it.
void TestTextViewScale::marksTakeWholePixels()
{
    QFETCH(QString, text);
    QFETCH(bool, selected);
    m_view->setText(text);
    if (selected)
        m_view->setSelection(0, text.size());
    else
        m_view->setSelection(text.size(), text.size());
    const QImage image = shown();
    const QRgb around = selected ? m_view->palette().highlight().color().rgb()
                                 : m_view->palette().base().color().rgb();
    int marks = 0;
    for (qint64 position = 0; position < text.size(); ++position) {
        const char16_t unit = text.at(position).unicode();
        if (unit == u'\n' || (unit >= 0x20 && unit != 0x2028))
            continue;
        ++marks;
        const QRect place = m_view->characterRect(position);
        const int middle = int((place.left() + place.width() / 2.0) * m_ratio);
        const QRect row = rowPixels(int(m_view->buffer().lineAt(position)));
        int y = row.top();
        while (y < row.bottom() && image.pixel(middle, y) == around)
            ++y;
        const Pixels drawn = pixelsJoinedTo(image, QPoint(middle, y), around, row);
        QVERIFY(!drawn.isEmpty());
        // The box's colour, which may be seen through, is the one most of its pixels have.
        QHash<QRgb, int> colours;
        for (int y = drawn.top; y <= drawn.bottom; ++y) {
            for (int x = drawn.left; x <= drawn.right; ++x)
                ++colours[image.pixel(x, y)];
        }
        const QRgb box =
            *std::max_element(colours.keyBegin(), colours.keyEnd(), [&colours](QRgb a, QRgb b) {
                return colours.value(a) < colours.value(b);
            });
        // The corners are rounded by a quarter of the box's height.
        const int corner = int(std::ceil((drawn.bottom - drawn.top + 1) / 4.0)) + 1;
        const QString where = QStringLiteral("mark at %1: ").arg(position);
        for (int x = drawn.left + corner; x <= drawn.right - corner; ++x) {
            for (const int y : {drawn.top, drawn.bottom})
                QVERIFY2(image.pixel(x, y) == box, qPrintable(where + describe(image, x, y)));
            for (const int y : {drawn.top - 1, drawn.bottom + 1})
                QVERIFY2(image.pixel(x, y) == around, qPrintable(where + describe(image, x, y)));
        }
        for (int y = drawn.top + corner; y <= drawn.bottom - corner; ++y) {
            for (const int x : {drawn.left, drawn.right})
                QVERIFY2(image.pixel(x, y) == box, qPrintable(where + describe(image, x, y)));
            for (const int x : {drawn.left - 1, drawn.right + 1})
                QVERIFY2(image.pixel(x, y) == around, qPrintable(where + describe(image, x, y)));
        }
    }
    QVERIFY(marks > 0);
}

void TestTextViewScale::repaintsLeaveWhatAFullPaintShows_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("a letter typed") << 4LL << QStringList{u"x"_qs};
    QTest::newRow("a new line") << 4LL << QStringList{u"Return"_qs};
    QTest::newRow("lines joined") << 9LL << QStringList{u"Backspace"_qs};
    QTest::newRow("a mark typed over") << 7LL << QStringList{u"Shift+Right"_qs, u"y"_qs};
    QTest::newRow("the selection grown by rows")
        << 2LL << QStringList{u"Shift+Down"_qs, u"Shift+Down"_qs, u"Shift+Up"_qs};
    QTest::newRow("the selection shrunk") << 2LL << QStringList{u"Shift+End"_qs, u"Shift+Left"_qs};
}

// What a key repaints, a row or the caret, covers every device pixel that it changes, also those
// that a row's edge cuts: the screen shows what a paint of the whole view shows.
void TestTextViewScale::repaintsLeaveWhatAFullPaintShows()
{
    QFETCH(qint64, start);
    QFETCH(QStringList, keys);
    m_view->setText(u"one\ntwo\nth\u0001ree\nfour\nfive"_qs);
    m_view->setSelection(start, start);
    QApplication::processEvents();
    for (const QString &key : keys) {
        const QKeySequence sequence(key);
        QTest::keyClick(m_view.get(), sequence[0].key(), sequence[0].keyboardModifiers());
        QApplication::processEvents();
    }
    const QImage typed = m_view->screen()->grabWindow(m_view->winId()).toImage();
    m_view->viewport()->repaint();
    QCOMPARE(typed, m_view->screen()->grabWindow(m_view->winId()).toImage());
}

SCRIVLO_TEST_MAIN(TestTextViewScale)
#include "tst_textviewscale.moc"
