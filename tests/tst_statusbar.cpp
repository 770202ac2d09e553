/*
 * Tests a status bar with panels by computing panel rectangles, grabbing the bar into images and
 * reading single pixels, counting paint events, and dragging its size grip. The checks build on a
 * black bar with distinct frame shades, so that a pixel of another colour inside a frame means
 * text. Tests that need layout, exposure or a grip put the bar at the bottom of a small window,
 * while the others use a bar on its own that is never shown. Window changes take effect through
 * the event loop, so their results are awaited, whereas panel rectangles and grabbed images are
 * read directly.
 */
#include "TStatusBar.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QSizeGrip>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

using OptionalRect = std::optional<QRect>;
// Test data columns carry their values by metatype, so the optional rectangle is declared as one
// for addColumn and QFETCH.
Q_DECLARE_METATYPE(OptionalRect)

namespace QTest {
// QCOMPARE calls this to print both sides when a comparison fails, and frees the result with
// delete[]. That is why the text for an empty value goes through qstrdup instead of being returned
// as a literal.
template <> char *toString(const OptionalRect &rect)
{
    return rect ? QTest::toString(*rect) : qstrdup("not drawn");
}
} // namespace QTest

namespace {

// Panels start two pixels below the top of the bar, so their height is this minus 2. The literal
// 17 in frameAndFill is that same height.
constexpr int barHeight = TStatusBar::defaultHeight;

// Sized in pixels so that text metrics don't depend on the screen's resolution.
// textCutWithoutEllipsis also measures with this font, so it has to stay the font that setUpBar
// gives the bar.
QFont barFont()
{
    QFont font(u"Arial"_s);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    font.setWeight(QFont::Weight(360));
    return font;
}

// A bar with two panels, coloured so that every shade of the drawing can be told apart.
void setUpBar(TStatusBar &bar)
{
    bar.Panels.add();
    bar.Panels.add();
    QPalette palette = bar.palette();
    // hasInk takes each pixel that isn't black for drawing, so the background has to be pure black
    // and the other colours must differ from it.
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Dark, QColor(64, 64, 64));
    palette.setColor(QPalette::Light, QColor(192, 192, 192));
    bar.setPalette(palette);
    bar.setFont(barFont());
}

// A window laid out like a main window: some content above, the bar along the bottom.
class BarWindow : public QWidget {
public:
    // The right margin keeps the bar away from the window's right edge, one of the cases in which
    // the grip must not show. The empty widget has the stretch, so extra height goes to it and not
    // to the bar. The window owns the bar as its child.
    explicit BarWindow(int rightMargin = 0)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, rightMargin, 0);
        layout->setSpacing(0);
        layout->addWidget(new QWidget(this), 1);
        bar = new TStatusBar(this);
        setUpBar(*bar);
        layout->addWidget(bar);
    }

    TStatusBar *bar;
};

// Watches one widget's paint events from its construction on. It filters that widget alone, so
// paints of a child such as the size grip aren't counted. A grab of the widget sends a paint event
// too and adds to both fields, so they must be reset after a grab and read before the next one.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;
    // What those paints drew, in the widget's coordinates.
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        // Letting the event through keeps the widget painting as usual.
        return false;
    }
};

// The pixels that differ between two pictures of the same size.
QRegion changedPixels(const QImage &before, const QImage &after)
{
    // The region is in image pixels, which match widget coordinates at a device pixel ratio of 1.
    // Equal pictures give an empty region.
    QRegion changed;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y))
                changed += QRect(x, y, 1, 1);
        }
    }
    return changed;
}

// Repaints are requested by posted events; delivering them all paints whatever is due.
void deliverRepaints()
{
    QCoreApplication::sendPostedEvents();
}

// Finds the grip whether it is shown or hidden, and gives null when the bar has none.
QSizeGrip *gripOf(const TStatusBar &bar)
{
    return bar.findChild<QSizeGrip *>();
}

// Any shade other than exact black counts, the faint edge pixels of smoothed glyphs included. An
// area without width or height has no ink.
bool hasInk(const QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) != QColor(Qt::black))
                return true;
        }
    }
    return false;
}

} // namespace

// Qt Test runs the private slots as tests in the order declared, except that cleanup runs after
// each test and each data row, and a slot ending in _data supplies the rows for the test of the
// same name.
class TestStatusBar : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void defaults();

    void layout_data();
    void layout();
    void resizeBeforeTick();

    void repaint_data();
    void repaint();

    void frameAndFill();
    void textCutWithoutEllipsis();
    void narrowTextBox_data();
    void narrowTextBox();

    void sizeGrip_data();
    void sizeGrip();
    void sizeGripFollowsResize();
    void sizeGripResizesWindow();

    void accessibleChildren();
};

// A top-level widget left behind by a test could disturb the next one, so each test ends by
// waiting until none exists.
void TestStatusBar::cleanup()
{
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// The bar is neither shown nor resized here, so the height must come from its construction.
// Indexes follow the order of adding, from 0.
void TestStatusBar::defaults()
{
    TStatusBar bar;
    QCOMPARE(bar.height(), barHeight);
    QCOMPARE(bar.Panels.count(), 0);
    const TStatusPanel *panel = bar.Panels.add();
    QCOMPARE(panel->width(), 50);
    QVERIFY(panel->text().isEmpty());
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->index(), 0);
    QCOMPARE(bar.Panels.add()->index(), 1);
    QVERIFY(bar.sizeGrip());
}

// The rows pin down how panelRect divides the bar. Visible panels follow each other with a gap of
// 2 pixels, and the last visible one runs to the bar's edge whatever its own width. A panel gets
// no rectangle if it is invisible or if the one before it reaches the edge.
void TestStatusBar::layout_data()
{
    QTest::addColumn<int>("barWidth");
    QTest::addColumn<int>("width0");
    QTest::addColumn<int>("width1");
    QTest::addColumn<bool>("visible0");
    QTest::addColumn<bool>("visible1");
    QTest::addColumn<OptionalRect>("rect0");
    QTest::addColumn<OptionalRect>("rect1");

    const int h = barHeight - 2;
    // Widths as a timer tick sets them: two thirds and one third of the bar.
    QTest::newRow("tick at 480") << 480 << 320 << 160 << true << true
                                 << OptionalRect(QRect(0, 2, 320, h))
                                 << OptionalRect(QRect(322, 2, 158, h));
    // Whole-number thirds leave a pixel over: 320 + 160 = 480 of 481. The last panel starts at 320
    // + 2 = 322 and takes 481 - 322 = 159, not its set 160.
    QTest::newRow("tick at 481: the last panel reaches the edge")
        << 481 << 320 << 160 << true << true << OptionalRect(QRect(0, 2, 320, h))
        << OptionalRect(QRect(322, 2, 159, h));
    // Both widths round down to 0. The second panel still starts after the gap, at 2, and 2 - 2 =
    // 0 pixels remain for it, so its rectangle is empty but present.
    QTest::newRow("tick at 2") << 2 << 0 << 0 << true << true << OptionalRect(QRect(0, 2, 0, h))
                               << OptionalRect(QRect(2, 2, 0, h));
    QTest::newRow("defaults: the last panel stretched")
        << 480 << 50 << 50 << true << true << OptionalRect(QRect(0, 2, 50, h))
        << OptionalRect(QRect(52, 2, 428, h));
    QTest::newRow("wider than at the tick")
        << 600 << 320 << 160 << true << true << OptionalRect(QRect(0, 2, 320, h))
        << OptionalRect(QRect(322, 2, 278, h));
    // The first panel wants 320 pixels and gets 300. No room is left after it, so the second has
    // no rectangle at all.
    QTest::newRow("narrower than at the tick: cut at the edge, the next one hidden")
        << 300 << 320 << 160 << true << true << OptionalRect(QRect(0, 2, 300, h)) << OptionalRect();
    QTest::newRow("first panel ends at the edge")
        << 320 << 320 << 160 << true << true << OptionalRect(QRect(0, 2, 320, h)) << OptionalRect();
    // The first panel ends before the edge, 320 < 321, so the second still has a rectangle, but
    // the gap uses more than the one pixel left: 321 - 322 = -1. Code that uses panelRect has to
    // cope with a negative width.
    QTest::newRow("first panel one pixel short of the edge")
        << 321 << 320 << 160 << true << true << OptionalRect(QRect(0, 2, 320, h))
        << OptionalRect(QRect(322, 2, -1, h));
    // An invisible panel takes up neither its width nor a gap, so the second one starts at 0.
    QTest::newRow("first panel invisible") << 480 << 320 << 160 << false << true << OptionalRect()
                                           << OptionalRect(QRect(0, 2, 480, h));
    // The first panel is now the last visible one, so it stretches to 480 and its width of 100 is
    // ignored.
    QTest::newRow("second panel invisible") << 480 << 100 << 160 << true << false
                                            << OptionalRect(QRect(0, 2, 480, h)) << OptionalRect();
}

// panelRect is worked out from the bar's size and the panels' properties, so the bar needs no
// window and no painting here.
void TestStatusBar::layout()
{
    QFETCH(int, barWidth);
    QFETCH(int, width0);
    QFETCH(int, width1);
    QFETCH(bool, visible0);
    QFETCH(bool, visible1);
    QFETCH(OptionalRect, rect0);
    QFETCH(OptionalRect, rect1);

    TStatusBar bar;
    setUpBar(bar);
    bar.resize(barWidth, barHeight);
    bar.Panels[0]->setWidth(width0);
    bar.Panels[1]->setWidth(width1);
    bar.Panels[0]->setVisible(visible0);
    bar.Panels[1]->setVisible(visible1);

    QCOMPARE(bar.panelRect(0), rect0);
    QCOMPARE(bar.panelRect(1), rect1);
}

// Between a resize and the next change of the panel widths, the set widths stay as they are and
// the last panel takes up the difference: 600 - 322 = 278 pixels after growing, 400 - 322 = 78
// after shrinking.
void TestStatusBar::resizeBeforeTick()
{
    BarWindow window;
    window.resize(480, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TStatusBar &bar = *window.bar;
    QCOMPARE(bar.width(), 480);
    bar.Panels[0]->setWidth(320);
    bar.Panels[1]->setWidth(160);
    PaintCounter paints(&bar);

    window.resize(600, 200);
    QTRY_COMPARE(bar.width(), 600);
    QTRY_VERIFY(paints.count > 0);
    QCOMPARE(bar.Panels[0]->width(), 320);
    QCOMPARE(bar.panelRect(0), OptionalRect(QRect(0, 2, 320, barHeight - 2)));
    QCOMPARE(bar.panelRect(1), OptionalRect(QRect(322, 2, 278, barHeight - 2)));

    window.resize(400, 200);
    QTRY_COMPARE(bar.width(), 400);
    QCOMPARE(bar.panelRect(1), OptionalRect(QRect(322, 2, 78, barHeight - 2)));
}

// Each row gives the full state of one panel, to be set over the starting state in repaint().
// Setting equal values must cause no paint. A new text may redraw the inside of its frame, while a
// new width or a hidden panel moves frames and so isn't held to that limit.
void TestStatusBar::repaint_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("repainted");
    // Whether only the inside of the panel's frame is drawn again.
    QTest::addColumn<bool>("insideFrame");
    // Pixels the bar's font grows by before the change.
    QTest::addColumn<int>("fontGrowth");

    QTest::newRow("file panel set as it was")
        << 0 << 320 << u"/home/a/b.txt"_s << true << false << true << 0;
    QTest::newRow("clock panel set as it was")
        << 1 << 160 << u"3/7/24 1:00:00 pm"_s << true << false << true << 0;
    QTest::newRow("clock text changes")
        << 1 << 160 << u"3/7/24 1:00:01 pm"_s << true << true << true << 0;
    QTest::newRow("clock text gets shorter")
        << 1 << 160 << u"3/7/24 1:00 pm"_s << true << true << true << 0;
    QTest::newRow("clock text gets longer")
        << 1 << 160 << u"3/7/24 10:00:00 pm"_s << true << true << true << 0;
    QTest::newRow("clock text emptied") << 1 << 160 << QString() << true << true << true << 0;
    // The area to clear has to be measured with the font in use now. One remembered from the
    // smaller font would leave the end of the old, wider text standing.
    QTest::newRow("clock text gets shorter after a larger font")
        << 1 << 160 << u"3/7/24 1:00 pm"_s << true << true << true << 3;
    QTest::newRow("file name changes")
        << 0 << 320 << u"/home/a/c.txt"_s << true << true << true << 0;
    // The text is far wider than the panel, yet the area drawn again must not spill over the
    // frame.
    QTest::newRow("file name too long for its panel")
        << 0 << 320 << u"/home/a/"_s + QString(200, u'W') << true << true << true << 0;
    // One more pixel of width moves the first panel's right edge and the second panel's left edge.
    QTest::newRow("width changes") << 0 << 321 << u"/home/a/b.txt"_s << true << true << false << 0;
    QTest::newRow("panel hidden") << 1 << 160 << u"3/7/24 1:00:00 pm"_s << false << true << false
                                  << 0;
}

void TestStatusBar::repaint()
{
    QFETCH(int, panel);
    QFETCH(int, width);
    QFETCH(QString, text);
    QFETCH(bool, visible);
    QFETCH(bool, repainted);
    QFETCH(bool, insideFrame);
    QFETCH(int, fontGrowth);

    BarWindow window;
    window.resize(480, 200);
    TStatusBar &bar = *window.bar;
    bar.Panels[0]->setWidth(320);
    bar.Panels[0]->setText(u"/home/a/b.txt"_s);
    bar.Panels[1]->setWidth(160);
    bar.Panels[1]->setText(u"3/7/24 1:00:00 pm"_s);
    PaintCounter paints(&bar);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(paints.count > 0);
    // The font changes after the first paint, and its own repaint is delivered before counting
    // starts, so the count belongs to the panel change alone.
    QFont font = bar.font();
    font.setPixelSize(font.pixelSize() + fontGrowth);
    bar.setFont(font);
    deliverRepaints();
    const QImage before = bar.grab().toImage();
    // Taken before the change, since a panel that gets hidden has no rectangle afterwards. Both
    // panels fit in 480 pixels, so there is a value to read here.
    const QRect frame = *bar.panelRect(panel);
    // Drops the paints so far, including the one caused by the grab above.
    paints.count = 0;
    paints.painted = {};

    bar.Panels[panel]->setWidth(width);
    bar.Panels[panel]->setText(text);
    bar.Panels[panel]->setVisible(visible);
    deliverRepaints();
    // The three setters run without the event loop in between, so whatever they request has to
    // arrive as a single paint, or as none when nothing changed.
    QCOMPARE(paints.count, repainted ? 1 : 0);
    // Copied before the grab below, which paints the bar through the same filter and would add its
    // region to this one.
    const QRegion painted = paints.painted;
    // Whatever looks different now was drawn again.
    QVERIFY(changedPixels(before, bar.grab().toImage()).subtracted(painted).isEmpty());
    if (insideFrame) {
        QVERIFY(painted.subtracted(frame.adjusted(1, 1, -1, -1)).isEmpty());
        // The grip lies within the last panel's frame, so a clock text that changes every second
        // must leave its area out.
        QVERIFY(!painted.intersects(gripOf(bar)->geometry()));
    }
}

// Checks the sunken frame pixel by pixel in a bar 200 wide. The first panel covers columns 0 to
// 99, columns 100 and 101 are the gap, and the second panel covers 102 to 199.
void TestStatusBar::frameAndFill()
{
    TStatusBar bar;
    setUpBar(bar);
    // The grip would otherwise lie inside the last panel, where the test expects plain background.
    bar.setSizeGrip(false);
    bar.resize(200, barHeight);
    bar.Panels[0]->setWidth(100);
    const QImage image = bar.grab().toImage();
    const QColor black(Qt::black);
    const QColor dark = bar.palette().color(QPalette::Dark);
    const QColor light = bar.palette().color(QPalette::Light);

    for (int x = 0; x < 200; ++x) {
        QCOMPARE(image.pixelColor(x, 0), black);
        QCOMPARE(image.pixelColor(x, 1), black);
    }
    for (int y = 2; y < barHeight; ++y) {
        QCOMPARE(image.pixelColor(100, y), black);
        QCOMPARE(image.pixelColor(101, y), black);
    }
    for (const QRect &panel : {QRect(0, 2, 100, 17), QRect(102, 2, 98, 17)}) {
        // QRect's right() and bottom() are the last pixels inside, so these loops stop one short
        // of the corner. The top right and bottom left corners thus count as light, and the bottom
        // right one is checked separately.
        for (int x = panel.left(); x < panel.right(); ++x) {
            QCOMPARE(image.pixelColor(x, panel.top()), dark);
            QCOMPARE(image.pixelColor(x, panel.bottom()), light);
        }
        for (int y = panel.top(); y < panel.bottom(); ++y) {
            QCOMPARE(image.pixelColor(panel.left(), y), dark);
            QCOMPARE(image.pixelColor(panel.right(), y), light);
        }
        QCOMPARE(image.pixelColor(panel.bottomRight()), light);
        QVERIFY(!hasInk(image, panel.adjusted(1, 1, -1, -1)));
    }
}

// Draws the same text in a panel with ample room and in one that cuts it, then compares the
// pictures. An ellipsis would change pixels left of the cut, and text that isn't clipped would
// leave ink right of it.
void TestStatusBar::textCutWithoutEllipsis()
{
    const QString path = u"/home/user/documents/a rather long name.txt"_s;
    TStatusBar wide;
    setUpBar(wide);
    wide.resize(600, barHeight);
    wide.Panels[0]->setWidth(400);
    wide.Panels[0]->setText(path);
    // The first panel's text box is 400 - 4 = 396 pixels wide, so the reference picture shows the
    // whole text.
    QVERIFY(QFontMetrics(barFont()).horizontalAdvance(path) < 390);
    const QImage whole = wide.grab().toImage();
    const QRect inside = wide.panelRect(0)->adjusted(1, 1, -1, -1);
    const auto column = [&inside](int x) {
        return QRect(x, inside.top(), 1, inside.height());
    };

    // Cut the text where a glyph crosses the box's right edge.
    int boxRight = 80;
    // Ink in two neighbouring columns means that a cut between them has drawing on both sides. A
    // cut in a blank space between letters would prove nothing.
    while (boxRight < 300 &&
           !(hasInk(whole, column(boxRight)) && hasInk(whole, column(boxRight + 1))))
        ++boxRight;
    QVERIFY(boxRight < 300);
    TStatusBar narrow;
    setUpBar(narrow);
    narrow.resize(600, barHeight);
    // Right of the text box come one blank column and the frame. With boxRight at 80 the panel is
    // 83 wide: the frame is at column 82, the blank at 81, and the box spans 2 to 80, which is 83
    // - 4 = 79 pixels.
    narrow.Panels[0]->setWidth(boxRight + 3);
    narrow.Panels[0]->setText(path);
    QCOMPARE(TStatusBar::textBox(*narrow.panelRect(0)).right(), boxRight);
    const QImage cut = narrow.grab().toImage();

    // The same glyphs up to the box's right edge, nothing between the box and the frame.
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= boxRight; ++x)
            QCOMPARE(cut.pixelColor(x, y), whole.pixelColor(x, y));
    }
    QVERIFY(!hasInk(cut, column(boxRight + 1)));
    // One blank column separates the text from the frame on the left as well.
    QVERIFY(!hasInk(whole, column(inside.left())));

    // Centred vertically, give or take the descenders.
    int top = -1;
    int bottom = -1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        // The first and last rows with ink bound the text. Their middle may lie up to 2 rows from
        // the middle of the panel's inside.
        if (hasInk(whole, QRect(inside.left(), y, inside.width(), 1))) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    QVERIFY(top >= 0);
    QVERIFY(qAbs((top + bottom) / 2 - inside.center().y()) <= 2);
}

// The text box is 4 pixels narrower than its panel, so these widths sit on either side of the
// limit: 6 - 4 = 2 shows no text, 7 - 4 = 3 does.
void TestStatusBar::narrowTextBox_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("textShown");

    QTest::newRow("box 2 pixels wide") << 6 << false;
    QTest::newRow("box 3 pixels wide") << 7 << true;
}

void TestStatusBar::narrowTextBox()
{
    QFETCH(int, width);
    QFETCH(bool, textShown);

    TStatusBar bar;
    setUpBar(bar);
    bar.resize(200, barHeight);
    bar.Panels[0]->setWidth(width);
    bar.Panels[0]->setText(u"WWW"_s);
    QCOMPARE(TStatusBar::textBox(*bar.panelRect(0)).width(), width - 4);
    const QImage image = bar.grab().toImage();
    // Only the inside of the frame is searched, as the frame itself would count as ink.
    QCOMPARE(hasInk(image, bar.panelRect(0)->adjusted(1, 1, -1, -1)), textShown);
}

// The first row meets all the conditions for a visible grip, and each other row breaks a single
// one: a resizable window, a bar that reaches its right edge, the grip turned on, and a window
// that isn't maximized.
void TestStatusBar::sizeGrip_data()
{
    QTest::addColumn<int>("rightMargin");
    QTest::addColumn<bool>("fixedSize");
    QTest::addColumn<bool>("gripOn");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("shown");

    QTest::newRow("resizable window") << 0 << false << true << false << true;
    QTest::newRow("window of fixed size") << 0 << true << true << false << false;
    QTest::newRow("bar short of the window's right edge") << 5 << false << true << false << false;
    QTest::newRow("size grip turned off") << 0 << false << false << false << false;
    QTest::newRow("maximized window") << 0 << false << true << true << false;
}

void TestStatusBar::sizeGrip()
{
    QFETCH(int, rightMargin);
    QFETCH(bool, fixedSize);
    QFETCH(bool, gripOn);
    QFETCH(bool, maximized);
    QFETCH(bool, shown);

    BarWindow window(rightMargin);
    window.resize(480, 200);
    if (fixedSize)
        window.setFixedSize(480, 200);
    window.bar->setSizeGrip(gripOn);
    if (maximized)
        window.showMaximized();
    else
        window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSizeGrip *grip = gripOf(*window.bar);
    // The grip has to exist even in the rows where it isn't shown; turning it off hides it and
    // doesn't remove it.
    QVERIFY(grip);
    QTRY_COMPARE(grip->isVisible(), shown);
    // The grip stays clear of the panel's frame. It ends 17 - 15 = 2 pixels before the bar's right
    // edge, and its rows 4 to 16 end above the frame's bottom row, 18.
    if (shown)
        QCOMPARE(grip->geometry(), QRect(window.bar->width() - 17, 4, 15, 13));
}

// The grip keeps its distance from the right edge: 480 - 17 = 463, then 300 - 17 = 283.
void TestStatusBar::sizeGripFollowsResize()
{
    BarWindow window;
    window.resize(480, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSizeGrip *grip = gripOf(*window.bar);
    QTRY_COMPARE(grip->geometry(), QRect(463, 4, 15, 13));

    window.resize(300, 150);
    QTRY_COMPARE(grip->geometry(), QRect(283, 4, 15, 13));
    QVERIFY(grip->isVisible());

    // The window is hidden and shown again after its size is fixed, so what is checked is the
    // grip's state after a new show.
    window.setFixedSize(300, 150);
    window.hide();
    window.show();
    QTRY_VERIFY(!grip->isVisible());
}

void TestStatusBar::sizeGripResizesWindow()
{
    BarWindow window;
    window.setGeometry(50, 50, 400, 150);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSizeGrip *grip = gripOf(*window.bar);
    QTRY_VERIFY(grip->isVisible());
    const QSize before = window.size();

    // The points are in the grip's own coordinates, so the move is a drag of 40 pixels right and
    // 30 down from its middle.
    const QPoint start = grip->rect().center();
    QTest::mousePress(grip, Qt::LeftButton, {}, start);
    QTest::mouseMove(grip, start + QPoint(40, 30));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, start + QPoint(40, 30));

    QTRY_COMPARE(window.size(), before + QSize(40, 30));
    // The layout has no right margin here, so the bar must widen by as much as the window.
    QCOMPARE(window.bar->width(), before.width() + 40);
}

// Checks the bar as assistive tools see it: each panel is a static text child whose name and
// screen rectangle match what is drawn.
void TestStatusBar::accessibleChildren()
{
    BarWindow window;
    window.resize(480, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TStatusBar &bar = *window.bar;
    bar.Panels[0]->setWidth(320);
    bar.Panels[1]->setWidth(160);
    bar.Panels[0]->setText(u"/home/user/notes.txt"_s);
    bar.Panels[1]->setText(u"3/7/24 1:00:00 pm"_s);

    QAccessibleInterface *barInterface = QAccessible::queryAccessibleInterface(&bar);
    QVERIFY(barInterface);
    QCOMPARE(barInterface->role(), QAccessible::StatusBar);
    // Just the panels count as children, although the size grip is also a widget inside the bar.
    QCOMPARE(barInterface->childCount(), 2);
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface *panel = barInterface->child(i);
        QVERIFY(panel);
        QVERIFY(panel->isValid());
        QCOMPARE(panel->role(), QAccessible::StaticText);
        QCOMPARE(panel->text(QAccessible::Name), bar.Panels[i]->text());
        // These checks compare pointers, so parent(), child() and childAt() must hand out the same
        // interface object for the same element each time.
        QCOMPARE(panel->parent(), barInterface);
        QCOMPARE(barInterface->indexOfChild(panel), i);
        const QRect rect = *bar.panelRect(i);
        // Accessible rectangles are in screen coordinates, while panelRect is relative to the bar.
        QCOMPARE(panel->rect(), QRect(bar.mapToGlobal(rect.topLeft()), rect.size()));
        const QPoint centre = bar.mapToGlobal(rect.center());
        QCOMPARE(barInterface->childAt(centre.x(), centre.y()), panel);
        QVERIFY(!panel->state().invisible);
    }

    bar.Panels[1]->setText(u"3/7/24 1:00:01 pm"_s);
    // The name must follow the panel's current text, not a copy kept from the first query.
    QCOMPARE(barInterface->child(1)->text(QAccessible::Name), u"3/7/24 1:00:01 pm"_s);

    window.resize(300, 200);
    QTRY_COMPARE(bar.width(), 300);
    // At 300 pixels the first panel, 320 wide, fills the bar. The second keeps its place as a
    // child, so indexes don't shift, but reports itself invisible.
    QVERIFY(barInterface->child(1)->state().invisible);
}

SCRIVLO_TEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"
