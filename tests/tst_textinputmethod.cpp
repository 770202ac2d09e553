#include "TextBuffer.h"
#include "TextCursor.h"
#include "TextInputMethod.h"
#include "TextLayoutCache.h"

#include <QInputMethodEvent>
#include <QTest>
#include <QTextCharFormat>

using namespace Qt::StringLiterals;

namespace {

// The view an input method works in, without a widget: its edits go to the text and the caret
// goes after them, and a point's x is the position under it on the one row from y 0 to 9.
class Shown : public TextInputMethod::View {
public:
    explicit Shown(const QString &text)
    {
        buffer.setText(text);
        layouts.setWidth(100000);
    }
    void replace(qint64 from, qint64 to, QStringView text, TextBuffer::EditKind kind) override
    {
        buffer.replace(from, to - from, text, kind);
        cursor.select(from + text.size(), from + text.size());
    }
    void select(qint64 anchor, qint64 position) override { cursor.select(anchor, position); }
    void compositionShown() override { told.append(u"shown"_s); }
    void compositionEnded() override { told.append(u"ended"_s); }
    qint64 positionAt(const QPointF &point) const override { return qint64(point.x()); }
    QRect caretRowRect() const override { return QRect(0, 0, 1, 10); }

    void compose(const QString &text, int caret, bool caretShown = true)
    {
        const QInputMethodEvent event(
            text, {{QInputMethodEvent::Cursor, caret, caretShown ? 1 : 0, QVariant()},
                   {QInputMethodEvent::TextFormat, 0, int(text.size()), QTextCharFormat()}});
        inputMethod.event(event);
    }
    void commit(const QString &text, int replacementStart = 0, int replacementLength = 0)
    {
        QInputMethodEvent event;
        event.setCommitString(text, replacementStart, replacementLength);
        inputMethod.event(event);
    }

    // The composition as the caret's line shows it, at its column.
    QString composition() const
    {
        const TextRow row = layouts.rowOf(cursor.position());
        const auto segment = layouts.segment(row.line, row.segment);
        return segment->preeditText().isEmpty()
                   ? QString()
                   : u"%1@%2"_s.arg(segment->preeditText()).arg(segment->preeditColumn());
    }

    TextBuffer buffer;
    TextCursor cursor{buffer};
    TextLayoutCache layouts{buffer};
    TextInputMethod inputMethod{*this, buffer, cursor, layouts};
    QStringList told;
};

} // namespace

// What an input method does in a view and reads of it, without a widget: what it commits goes
// over the selection or the stretch it names, what it composes shows at the caret and goes with
// it, a click on it is counted in it, and it reads a bounded stretch around the caret.
class TestTextInputMethod : public QObject {
    Q_OBJECT
private slots:
    void commitsOverTheSelectionOrWhereItSays_data();
    void commitsOverTheSelectionOrWhereItSays();
    void showsTheCompositionAtTheCaret();
    void countsAClickInTheComposition_data();
    void countsAClickInTheComposition();
    void readsAStretchAroundTheCaret();
    void marksWhereItSays();
};

void TestTextInputMethod::commitsOverTheSelectionOrWhereItSays_data()
{
    QTest::addColumn<qint64>("anchor");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<int>("replacementStart");
    QTest::addColumn<int>("replacementLength");
    QTest::addColumn<QString>("textAfter");

    QTest::newRow("at the caret") << 3LL << 3LL << 0 << 0 << u"one- two three"_s;
    QTest::newRow("over the selection") << 3LL << 7LL << 0 << 0 << u"one- three"_s;
    QTest::newRow("over the stretch before the caret")
        << 3LL << 3LL << -2 << 2 << u"o- two three"_s;
    QTest::newRow("a stretch beyond the start goes from it")
        << 1LL << 1LL << -5 << 3 << u"- two three"_s;
    QTest::newRow("a selection wins over the stretch") << 3LL << 7LL << -2 << 2 << u"one- three"_s;
}

void TestTextInputMethod::commitsOverTheSelectionOrWhereItSays()
{
    QFETCH(qint64, anchor);
    QFETCH(qint64, position);
    QFETCH(int, replacementStart);
    QFETCH(int, replacementLength);
    QFETCH(QString, textAfter);
    Shown shown(u"one two three"_s);
    shown.cursor.select(anchor, position);
    shown.commit(u"-"_s, replacementStart, replacementLength);
    QCOMPARE(shown.buffer.text(), textAfter);
    // Committed text is typing: a run of it is one step of undo.
    shown.commit(u"-"_s);
    shown.buffer.undo();
    QCOMPARE(shown.buffer.text(), u"one two three"_s);
}

void TestTextInputMethod::showsTheCompositionAtTheCaret()
{
    Shown shown(u"one two\nthree"_s);
    shown.cursor.select(2, 5);
    shown.compose(u"ni"_s, 1);
    // Composing over a selection takes the selection out first.
    QCOMPARE(shown.buffer.text(), u"onwo\nthree"_s);
    QCOMPARE(shown.composition(), u"ni@2"_s);
    QCOMPARE(shown.inputMethod.caretOffset(), 1);
    QVERIFY(shown.inputMethod.caretShown());
    QCOMPARE(shown.told, QStringList{u"shown"_s});

    shown.compose(u"nih"_s, 3, false);
    QCOMPARE(shown.composition(), u"nih@2"_s);
    QCOMPARE(shown.inputMethod.caretOffset(), 3);
    QVERIFY(!shown.inputMethod.caretShown());

    // It goes where the caret goes.
    shown.cursor.select(7, 7);
    shown.inputMethod.caretMoved();
    QCOMPARE(shown.composition(), u"nih@2"_s);
    QCOMPARE(shown.layouts.segment(0, 0)->preeditText(), QString());

    // Ended, it is gone, with its caret.
    shown.inputMethod.commit();
    QCOMPARE(shown.composition(), QString());
    QCOMPARE(shown.inputMethod.caretOffset(), 0);
    QVERIFY(shown.inputMethod.caretShown());
    QCOMPARE(shown.told, (QStringList{u"shown"_s, u"shown"_s, u"ended"_s}));
    QCOMPARE(shown.buffer.text(), u"onwo\nthree"_s);
}

void TestTextInputMethod::countsAClickInTheComposition_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("offset");

    // The caret is at 5, the composition "abc".
    QTest::newRow("at its start") << QPointF(5, 4) << 0;
    QTest::newRow("inside it") << QPointF(7, 4) << 2;
    QTest::newRow("at its end") << QPointF(8, 4) << 3;
    QTest::newRow("past its end") << QPointF(9, 4) << -1;
    QTest::newRow("before it") << QPointF(4, 4) << -1;
    QTest::newRow("on another row") << QPointF(6, 12) << -1;
}

void TestTextInputMethod::countsAClickInTheComposition()
{
    QFETCH(QPointF, point);
    QFETCH(int, offset);
    Shown shown(u"one two three"_s);
    shown.cursor.select(5, 5);
    QCOMPARE(shown.inputMethod.offsetAt(point), -1);
    shown.compose(u"abc"_s, 3);
    QCOMPARE(shown.inputMethod.offsetAt(point), offset);
}

void TestTextInputMethod::readsAStretchAroundTheCaret()
{
    const qint64 reach = TextInputMethod::surroundingReach;
    const QString longLine = QString(3 * reach, u'x');
    Shown shown(u"short\n"_s + longLine + u"\nend"_s);
    const qint64 lineStart = 6;
    const qint64 caret = lineStart + reach + 10;
    shown.cursor.select(lineStart + 2, caret);
    const TextInputMethod &inputMethod = shown.inputMethod;
    QCOMPARE(inputMethod.query(Qt::ImSurroundingText)->toString().size(), 2 * reach);
    QCOMPARE(inputMethod.query(Qt::ImCursorPosition)->toInt(), reach);
    // The mark before the stretch is at its start.
    QCOMPARE(inputMethod.query(Qt::ImAnchorPosition)->toInt(), 0);
    QCOMPARE(inputMethod.query(Qt::ImCurrentSelection)->toString().size(), reach);
    QCOMPARE(inputMethod.query(Qt::ImTextBeforeCursor)->toString().size(), reach);
    QCOMPARE(inputMethod.query(Qt::ImTextAfterCursor)->toString().size(), reach);
    QCOMPARE(inputMethod.query(Qt::ImAbsolutePosition)->toLongLong(), caret);
    QVERIFY(!inputMethod.query(Qt::ImMaximumTextLength)->isValid());
    QVERIFY(!inputMethod.query(Qt::ImFont));

    // On a short line, the line alone.
    shown.cursor.select(2, 3);
    QCOMPARE(inputMethod.query(Qt::ImSurroundingText)->toString(), u"short"_s);
    QCOMPARE(inputMethod.query(Qt::ImCursorPosition)->toInt(), 3);
    QCOMPARE(inputMethod.query(Qt::ImAnchorPosition)->toInt(), 2);
    QCOMPARE(inputMethod.query(Qt::ImCurrentSelection)->toString(), u"o"_s);
    QCOMPARE(inputMethod.query(Qt::ImTextAfterCursor)->toString(), u"rt"_s);
}

void TestTextInputMethod::marksWhereItSays()
{
    Shown shown(u"first\nsecond line"_s);
    shown.cursor.select(10, 10);
    // Positions count from the start of the stretch it reads, here the caret's line.
    QInputMethodEvent selecting(QString(), {{QInputMethodEvent::Selection, 2, 3, QVariant()}});
    shown.inputMethod.event(selecting);
    QCOMPARE(shown.cursor.anchor(), 8);
    QCOMPARE(shown.cursor.position(), 11);
}

QTEST_MAIN(TestTextInputMethod)
#include "tst_textinputmethod.moc"
