#include "TextBuffer.h"
#include "TextLayoutCache.h"
#include "TextRenderer.h"
#include "TextViewport.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal margin = 3;
const QColor highlight(255, 0, 0);

// A text painted without a widget onto a white picture, its rows from `margin` down.
struct Painted {
    explicit Painted(const QString &text)
    {
        buffer.setText(text);
        layouts.setWidth(picture.width() - 2 * margin);
        viewport.setHeight(picture.height() - 2 * margin);
        look.text = Qt::black;
        look.selected.setBackground(highlight);
        look.selected.setForeground(Qt::white);
        look.plainMark = {Qt::gray, Qt::white};
        look.selectedMark = {Qt::white, highlight};
    }
    void paint(const TextRenderer::Marking &marking, QRectF exposed = {})
    {
        picture.fill(Qt::white);
        QPainter painter(&picture);
        renderer.paint(painter, exposed.isNull() ? QRectF(picture.rect()) : exposed,
                       picture.height(), look, marking);
    }
    qreal rowHeight() const { return viewport.rowHeight(TextRow()); }
    // The band of pixels of a row on screen, counted from the top.
    QRect row(int index) const
    {
        return QRectF(0, margin + index * rowHeight(), picture.width(), rowHeight())
            .toAlignedRect()
            .adjusted(0, 1, 0, -1);
    }
    int pixelsOf(const QColor &color, const QRect &area) const
    {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                count += picture.pixelColor(x, y) == color;
        }
        return count;
    }
    // Whether a column of pixels at x in a row's band, or one beside it where x falls between
    // pixels, is all drawn in the colour.
    bool columnIs(const QColor &color, qreal x, int index) const
    {
        const QRect band = row(index);
        for (const int column : {int(x) - 1, int(x), int(x) + 1}) {
            if (pixelsOf(color, QRect(column, band.top(), 1, band.height())) == band.height())
                return true;
        }
        return false;
    }

    QImage picture{200, 100, QImage::Format_RGB32};
    TextBuffer buffer;
    TextLayoutCache layouts{buffer};
    TextViewport viewport{buffer, layouts};
    TextRenderer renderer{buffer, layouts, viewport, margin};
    TextRenderer::Look look;
};

qreal advance(const QString &text)
{
    return QFontMetricsF(QFont{}).horizontalAdvance(text);
}

} // namespace

// What the rows of a view look like, painted without a widget: the selection over the text and
// its line breaks, the caret where it shows and nowhere else, the caret of a drop, and nothing
// outside the part to repaint.
class TestTextRenderer : public QObject {
    Q_OBJECT
private slots:
    void marksTheSelectionWithItsLineBreaks();
    void drawsTheCaretOnlyWhereItShows();
    void drawsOnlyThePartToRepaint();
    void findsWhereTheRowsAreDrawn();
};

void TestTextRenderer::marksTheSelectionWithItsLineBreaks()
{
    Painted painted(u"ab\ncd\nef"_s);
    TextRenderer::Marking marking;
    marking.selectionStart = 1;
    marking.selectionEnd = 4;
    painted.paint(marking);
    // The selected line break is a selected space after its line.
    const int breakX = int(margin + advance(u"ab"_s)) + 1;
    QVERIFY(painted.columnIs(highlight, breakX, 0));
    QVERIFY(painted.pixelsOf(highlight, painted.row(1)) > 0);
    QVERIFY(!painted.columnIs(highlight, margin + advance(u"c"_s) + 2, 1));
    QCOMPARE(painted.pixelsOf(highlight, painted.row(2)), 0);
    // Nothing selected, nothing marked.
    painted.paint({});
    QCOMPARE(painted.pixelsOf(highlight, painted.picture.rect()), 0);
}

void TestTextRenderer::drawsTheCaretOnlyWhereItShows()
{
    Painted painted(u"a    b\nc    d"_s);
    const qreal caretX = margin + advance(u"c  "_s);
    TextRenderer::Marking marking;
    painted.paint(marking);
    QVERIFY(!painted.columnIs(Qt::black, caretX, 1));
    QCOMPARE(painted.renderer.drawnCaret(), QRect());

    marking.caret = 10;
    painted.paint(marking);
    QVERIFY(painted.columnIs(Qt::black, caretX, 1));
    QVERIFY(!painted.columnIs(Qt::black, caretX, 0));
    const QRect drawn = painted.renderer.drawnCaret();
    QVERIFY(std::abs(drawn.x() - caretX) <= 1);
    QVERIFY(drawn.intersects(painted.row(1)));

    // In the text being composed, the caret is shifted into it.
    marking.caretShift = 1;
    painted.paint(marking);
    QVERIFY(!painted.columnIs(Qt::black, caretX, 1));
    QVERIFY(painted.columnIs(Qt::black, margin + advance(u"c   "_s), 1));

    // The caret of a drop shows beside a hidden caret.
    marking = {};
    marking.dropPosition = 2;
    painted.paint(marking);
    QVERIFY(painted.columnIs(Qt::black, margin + advance(u"a "_s), 0));
}

void TestTextRenderer::drawsOnlyThePartToRepaint()
{
    Painted painted(u"ab\ncd\nef"_s);
    TextRenderer::Marking marking;
    marking.selectionEnd = painted.buffer.length();
    painted.paint(marking, painted.row(1));
    QCOMPARE(painted.pixelsOf(highlight, painted.row(0)), 0);
    QVERIFY(painted.pixelsOf(highlight, painted.row(1)) > 0);
    QCOMPARE(painted.pixelsOf(highlight, painted.row(2)), 0);
}

void TestTextRenderer::findsWhereTheRowsAreDrawn()
{
    Painted painted(u"ab\ncd\nef\ngh"_s);
    const qreal height = painted.rowHeight();
    painted.viewport.setHeight(2.5 * height);
    QVERIFY(painted.viewport.scrollTo({1, 0, 0}));
    // Line 2 is the second row shown.
    const QRect caret = painted.renderer.caretRect(7, 0);
    QCOMPARE(caret.y(), int(margin + height));
    QCOMPARE(caret.x(), int(margin + advance(u"e"_s)));
    QCOMPARE(painted.renderer.caretRect(7, 1).x(), int(margin + advance(u"ef"_s)));
    // Above the top row, above the view.
    QCOMPARE(painted.renderer.caretRect(1, 0).y(), int(margin - height));

    const QPointF onTheSecondRow(margin + advance(u"e"_s) + 1, margin + 1.5 * height);
    QCOMPARE(painted.renderer.positionAt(onTheSecondRow, QTextLine::CursorBetweenCharacters), 7);
    QCOMPARE(painted.renderer.positionAt(onTheSecondRow, QTextLine::CursorOnCharacter), 7);
    QCOMPARE(painted.renderer.positionAt({margin + 100, 0}, QTextLine::CursorBetweenCharacters), 3);
    QCOMPARE(painted.renderer.positionAt({margin, 1000}, QTextLine::CursorBetweenCharacters), 9);

    QCOMPARE(painted.renderer.lineSpan(2), std::make_pair(margin + height, margin + 2 * height));
    QCOMPARE(painted.renderer.lineSpan(0).first, painted.renderer.lineSpan(0).second);
}

QTEST_MAIN(TestTextRenderer)
#include "tst_textrenderer.moc"
