/*
 * Drives a TMemo by calls, keys, mouse, clipboard and input method, and checks that its text comes
 * back unit for unit, even where it holds CRs, Unicode separators, frame marks or lone surrogates.
 * A test typically fills the memo with setText, places the caret or a selection with select, sends
 * one or more edits and compares text() with the expected string. Positions count UTF-16 units,
 * and a line break counts as one. The _data functions supply rows whose columns the test of the
 * same name fetches. The last test runs its edit under a memory limit in a child and gets only an
 * exit code back.
 */
#include "Exceptions.h"
#include "TMemo.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>

#include <functional>
#include <memory>

// Qt Test calls the private slots as tests and runs init before and cleanup after each data row.
// It pairs a test with its rows by name, so renaming exactText means renaming exactText_data too.
class TestMemoText : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void exactText_data();
    void exactText();
    void setTextReplacesEverything();
    void setTextRepaintsAfterwards_data();
    void setTextRepaintsAfterwards();
    void typingNextToMark_data();
    void typingNextToMark();
    void typingOverMarkedMarks();
    void returnStartsLineWithAnyModifier_data();
    void returnStartsLineWithAnyModifier();
    void pastingNextToMark();
    void pastedLineBreaks_data();
    void pastedLineBreaks();
    void inputMethodNextToMark();
    void undoBringsMarksBack();
    void markedText_data();
    void markedText();
    void clickPlacesTheCaret_data();
    void clickPlacesTheCaret();
    void copyPutsRealCharacters_data();
    void copyPutsRealCharacters();
    void cutPutsRealCharacters();
    void outOfMemoryIsTheProgramsError_data();
    void outOfMemoryIsTheProgramsError();

private:
    // Holds a memo only between init and cleanup, so no undo history, selection or modified flag
    // carries over from one row to the next.
    std::unique_ptr<TMemo> m_memo;
};

void TestMemoText::init()
{
    m_memo = std::make_unique<TMemo>();
    m_memo->resize(265, 207);
    m_memo->show();
    // The tests send their keys to the focused widget, so the window must be active and focus
    // settled before the body starts. Both arrive through the event loop, hence the waiting
    // checks. If one fails, Qt Test skips the test body.
    QVERIFY(QTest::qWaitForWindowActive(m_memo.get()));
    QTRY_VERIFY(m_memo->hasFocus());
}

void TestMemoText::cleanup()
{
    // The memo is a top-level widget itself and has to go before the count. Anything still counted
    // afterwards is a window that the test left behind.
    m_memo.reset();
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}

// The expected line count is the number of LFs plus one. CR, U+2028 and U+2029 are characters
// within a line here, so three CRs make one line and "a\r\nb" makes two, with the CR kept at the
// end of the first.
void TestMemoText::exactText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");

    QTest::newRow("empty") << QString() << 1;
    QTest::newRow("plain lines") << u"ab\ncd\n"_qs << 3;
    QTest::newRow("CR inside a line") << u"a\rb"_qs << 1;
    QTest::newRow("CR before a line break") << u"a\r\nb"_qs << 2;
    QTest::newRow("CRs only") << u"\r\r\r"_qs << 1;
    QTest::newRow("no-break space") << u"a\u00A0b"_qs << 1;
    QTest::newRow("line separator") << u"a\u2028b"_qs << 1;
    QTest::newRow("paragraph separator") << u"a\u2029b"_qs << 1;
    QTest::newRow("frame marks") << u"\uFDD0x\uFDD1"_qs << 1;
    QTest::newRow("object replacement") << u"\uFFFC"_qs << 1;
    // The _qs literal takes its length from the array, so the NULs do not cut it short: the text
    // has five units, the last one a NUL after the line break.
    QTest::newRow("NUL") << u"a\0b\n\0"_qs << 2;
    QTest::newRow("byte-order mark") << u"\uFEFF"_qs << 1;
    QTest::newRow("lone low surrogates") << u"\xDC80\xDCFF"_qs << 1;
    QTest::newRow("lone high surrogate at the end") << u"a\xD800"_qs << 1;
    // Only the second high surrogate belongs to the pair. Code that joins the first one to its
    // neighbour would break both.
    QTest::newRow("high surrogate before a pair") << u"\xD83D\xD83D\xDE00"_qs << 1;
    QTest::newRow("pair") << u"\U0001F600"_qs << 1;
    // The pair sits at indexes 7 and 8, so the first eight units end with its high half.
    QTest::newRow("pair across eight units") << u"1234567\U0001F600\r"_qs << 1;
    // The CR is at index 13 and the lone surrogate at index 44, with thirty ordinary characters
    // between them and the LF at index 45.
    QTest::newRow("marks far apart")
        << QString(QString(13, u'x') + u'\r' + QString(30, u'y') + QChar(0xDC80) + u'\n') << 2;
    QTest::newRow("real CR symbol") << u"a\u240Db\r\u240D"_qs << 1;
    // The row takes both ends of the range U+F700 to U+F7FF, one character inside it, and the
    // neighbours just outside on either side.
    QTest::newRow("private-use characters") << u"\uF6FF\uF700\uF741\uF7FF\uF800"_qs << 1;
    QTest::newRow("private-use character beside a byte that was no text")
        << u"\uF780\xDC80\n\xDC80\uF780"_qs << 2;
    QTest::newRow("all kinds side by side")
        << u"\r\u2028\u2029\uFDD0\uFDD1\uFFFC\xDC80\r\r\n\u2029"_qs << 2;
}

void TestMemoText::exactText()
{
    QFETCH(QString, text);
    QFETCH(int, lines);

    // Set beforehand so that the later check shows setText clearing the flag, not merely that a
    // new memo starts unmodified.
    m_memo->setModified(true);
    m_memo->setText(text);
    QCOMPARE(m_memo->text(), text);
    QCOMPARE(m_memo->lineCount(), lines);
    QVERIFY(!m_memo->modified());
    // Replacing the text is not an edit the user can take back, so the undo history has to be
    // empty afterwards.
    QVERIFY(!m_memo->canUndo());
    QCOMPARE(m_memo->caretPosition(), 0);
}

void TestMemoText::setTextReplacesEverything()
{
    m_memo->setText(u"first\r\xDC80"_qs);
    m_memo->setText(u"second"_qs);
    QCOMPARE(m_memo->text(), u"second"_qs);
    // The caret is at 0 after setText, so the typed CR lands in front of the word. Typed, it
    // starts a new line, whereas a CR given to setText stays a character.
    QTest::keyClicks(focused(), u"\r"_qs);
    QCOMPARE(m_memo->text(), u"\nsecond"_qs);
    m_memo->setText(QString());
    QCOMPARE(m_memo->text(), QString());
}

void TestMemoText::setTextRepaintsAfterwards_data()
{
    QTest::addColumn<bool>("updatesHeldBack");
    QTest::newRow("in a window that repaints") << false;
    // A window that holds its repaints back while it is filled, then lets them go.
    QTest::newRow("in a window that held its repaints back") << true;
}

// What the screen shows of the memo after its text is replaced is the new text: the pixels on
// screen are those a fresh paint of it gives.
void TestMemoText::setTextRepaintsAfterwards()
{
    QFETCH(bool, updatesHeldBack);
    // A blinking caret would part the two pictures now and then.
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    // A failing QCOMPARE returns from the function at once. The guard still restores the flash
    // time, which belongs to the whole application and would otherwise affect later tests.
    const auto restore = qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });
    // Reads the pixels that are on the screen now, without asking the memo to paint.
    const auto onScreen = [this] {
        return m_memo->screen()
            ->grabWindow(m_memo->winId(), 0, 0, m_memo->width(), m_memo->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // Has the memo render itself into a pixmap, whatever the screen shows. Both pictures are
    // converted to the same format so that only their pixels can differ.
    const auto freshPaint = [this] {
        return m_memo->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    m_memo->setText(u"the old text"_qs);
    // The screen follows through the event loop, so the comparison is retried until the pictures
    // agree.
    QTRY_COMPARE(onScreen(), freshPaint());
    const QImage before = onScreen();
    if (updatesHeldBack)
        m_memo->setUpdatesEnabled(false);
    m_memo->setText(u"a\rb\nc and more\nlines"_qs);
    if (updatesHeldBack) {
        // Gives a pending repaint its chance to run. With updates disabled the screen must still
        // show the old text.
        QCoreApplication::processEvents();
        QCOMPARE(onScreen(), before);
        m_memo->setUpdatesEnabled(true);
    }
    // Without this check the final comparison would also pass if the old and new text looked alike
    // and nothing had been repainted.
    QVERIFY(freshPaint() != before);
    QTRY_COMPARE(onScreen(), freshPaint());
}

// Each of the eight special characters is tried in five places, which gives 40 rows, and single
// rows for particular typed characters follow.
void TestMemoText::typingNextToMark_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");

    // In the typed text, LF stands for the Return key.
    const std::pair<const char *, QString> specials[] = {
        {"CR", u"\r"_qs},
        {"byte that was no text", u"\xDC80"_qs},
        {"line separator", u"\u2028"_qs},
        {"paragraph separator", u"\u2029"_qs},
        {"frame mark", u"\uFDD1"_qs},
        {"object replacement", u"\uFFFC"_qs},
        {"real CR symbol", u"\u240D"_qs},
        {"lone high surrogate", u"\xD800"_qs},
    };
    for (const auto &[name, special] : specials) {
        // The name is captured through an initializer because C++17 does not let a lambda capture
        // a structured binding directly. newRow keeps its own copy of the tag, so the temporary
        // behind qPrintable may end with the statement.
        auto row = [name = name](const char *where) {
            return &QTest::newRow(
                qPrintable(QString::fromLatin1(name) + u": " + QLatin1String(where)));
        };
        // With a CR as the special character, the fourth row starts from "a\r" with the caret at
        // 2. Return and x must give "a\r\nx": the CR remains a character of the first line and
        // does not merge with the new break.
        const QString &c = special;
        *row("after it") << u"a"_qs + c + u"b" << 2 << u"xy"_qs << u"a"_qs + c + u"xyb";
        *row("before it, at the start of the line")
            << c + u"b" << 0 << u"x"_qs << u"x"_qs + c + u"b";
        *row("between two of them") << c + c << 1 << u"x"_qs << c + u"x" + c;
        *row("new line after it") << u"a"_qs + c << 2 << u"\nx"_qs << u"a"_qs + c + u"\nx";
        *row("new line before it")
            << u"a"_qs + c + u"b" << 1 << u"x\ny"_qs << u"ax\ny"_qs + c + u"b";
    }
    QTest::newRow("symbols typed as such")
        << u"ab"_qs << 1 << u"\u240D\uF7AB"_qs << u"a\u240D\uF7ABb"_qs;
    QTest::newRow("symbol typed after a CR") << u"a\rb"_qs << 2 << u"\u240D"_qs << u"a\r\u240Db"_qs;
    QTest::newRow("after a real symbol") << u"a\u240D"_qs << 2 << u"x"_qs << u"a\u240Dx"_qs;
    QTest::newRow("outside the BMP after a mark")
        << u"a\u2029b"_qs << 2 << u"\U0001F600"_qs << u"a\u2029\U0001F600b"_qs;
    QTest::newRow("joiner after a mark")
        << u"a\u2029b"_qs << 2 << u"\u200D"_qs << u"a\u2029\u200Db"_qs;
    QTest::newRow("private-use character after a mark")
        << u"a\u2029b"_qs << 2 << u"\uE000"_qs << u"a\u2029\uE000b"_qs;
    // Position 4 lies between b and c on the second line, while the CR is on the first. A mark in
    // one line must not shift typing in another.
    QTest::newRow("in a line without marks") << u"a\r\nbc"_qs << 4 << u"x"_qs << u"a\r\nbxc"_qs;
}

void TestMemoText::typingNextToMark()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QString, typed);
    QFETCH(QString, result);

    m_memo->setText(text);
    m_memo->select(position, position);
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (typed.at(i) == u'\n') {
            QTest::keyClick(focused(), Qt::Key_Return);
            continue;
        }
        // A surrogate pair goes out as one key event of two units, as a keyboard would deliver it.
        // Sent singly, its halves would arrive as two lone surrogates.
        const qsizetype length = typed.at(i).isHighSurrogate() ? 2 : 1;
        // sendKeyEvent passes the text on as it is, whereas keyClicks reduces each character to
        // Latin-1 and would lose most of those typed here.
        QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_unknown, typed.mid(i, length),
                            Qt::NoModifier);
        i += length - 1;
    }
    QCOMPARE(m_memo->text(), result);
    // setText cleared both the modified flag and the undo history, so these two checks can only be
    // met by the typing.
    QVERIFY(m_memo->modified());
    QVERIFY(m_memo->canUndo());
}

void TestMemoText::typingOverMarkedMarks()
{
    m_memo->setText(u"a\r\u2029\xDC80\uFFFC\u240Db"_qs);
    // Units 1 to 5 are the five special characters, so one typed letter must replace them all and
    // leave "axb".
    m_memo->select(1, 6);
    QTest::keyClicks(focused(), u"x"_qs);
    QCOMPARE(m_memo->text(), u"axb"_qs);
    m_memo->select(0, 1);
    QTest::keyClick(focused(), Qt::Key_Delete);
    QCOMPARE(m_memo->text(), u"xb"_qs);
}

void TestMemoText::returnStartsLineWithAnyModifier_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Shift+Enter") << int(Qt::Key_Enter)
                                 << int(Qt::ShiftModifier | Qt::KeypadModifier);
}

// Qt's own text editors answer Shift+Return with U+2028 inside the same paragraph. The memo must
// insert a real line break instead, which is why the line count is checked along with the text.
void TestMemoText::returnStartsLineWithAnyModifier()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    // The second text has a CR right behind the caret, so Return must give "a\n\rb", still two
    // lines.
    for (const QString &text : {u"ab"_qs, u"a\rb"_qs}) {
        m_memo->setText(text);
        m_memo->select(1, 1);
        QTest::keyClick(focused(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_memo->text(), QString(text).insert(1, u'\n'));
        QCOMPARE(m_memo->lineCount(), 2);
    }
}

void TestMemoText::pastingNextToMark()
{
    m_memo->setText(u"a\rb"_qs);
    // The no-break space is there because Qt's plain-text conversion of a document turns it into
    // an ordinary space. It must survive the paste.
    QGuiApplication::clipboard()->setText(u"p\u00A0q"_qs);
    m_memo->select(2, 2);
    m_memo->paste();
    QCOMPARE(m_memo->text(), u"a\rp\u00A0qb"_qs);
    m_memo->select(0, 0);
    m_memo->paste();
    QCOMPARE(m_memo->text(), u"p\u00A0qa\rp\u00A0qb"_qs);
    QGuiApplication::clipboard()->setText(u"\u240D\uF700"_qs);
    // Position 1 is between the p and the no-break space pasted before, so the two symbols must go
    // in there as themselves and not turn into a CR or a byte.
    m_memo->select(1, 1);
    m_memo->paste();
    QCOMPARE(m_memo->text(), u"p\u240D\uF700\u00A0qa\rp\u00A0qb"_qs);
}

void TestMemoText::pastedLineBreaks_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("text");

    QTest::newRow("CR LF") << u"ab"_qs << 1 << u"x\r\ny"_qs << u"ax\nyb"_qs;
    QTest::newRow("LF") << u"ab"_qs << 1 << u"x\ny"_qs << u"ax\nyb"_qs;
    QTest::newRow("lone CR") << u"ab"_qs << 1 << u"x\ry"_qs << u"ax\nyb"_qs;
    // The first CR stands alone and the second belongs to the LF, which makes two breaks and not
    // three: "ax\n\nyb".
    QTest::newRow("CR before CR LF") << u"ab"_qs << 1 << u"x\r\r\ny"_qs << u"ax\n\nyb"_qs;
    QTest::newRow("CR LF at the end") << u"ab"_qs << 1 << u"x\r\n"_qs << u"ax\nb"_qs;
    // The CR already in the line stays a character, while the pasted CR LF becomes a single LF
    // behind it. The result "a\r\ny" therefore has two lines.
    QTest::newRow("after a CR of the line") << u"a\r"_qs << 2 << u"\r\ny"_qs << u"a\r\ny"_qs;
}

// Text from other programs follows their line breaks: each CR LF pair, and each lone CR or LF,
// is one line break of the editor, never a CR character of a line.
void TestMemoText::pastedLineBreaks()
{
    QFETCH(QString, existing);
    QFETCH(int, position);
    QFETCH(QString, pasted);
    QFETCH(QString, text);

    m_memo->setText(existing);
    QGuiApplication::clipboard()->setText(pasted);
    m_memo->select(position, position);
    QTest::keyClick(focused(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_memo->text(), text);
    QCOMPARE(m_memo->lineCount(), text.count(u'\n') + 1);
}

void TestMemoText::inputMethodNextToMark()
{
    m_memo->setText(u"a\u2029b"_qs);
    m_memo->select(2, 2);
    // Text still being composed is provisional: the e must be gone from the final text.
    QInputMethodEvent composing(u"e"_qs, {});
    QCoreApplication::sendEvent(focused(), &composing);
    // Its preedit string is empty, so this event ends the composition as it commits the final
    // characters at the caret.
    QInputMethodEvent committing;
    committing.setCommitString(u"é\u240D"_qs);
    QCoreApplication::sendEvent(focused(), &committing);
    QCOMPARE(m_memo->text(), u"a\u2029é\u240Db"_qs);
}

void TestMemoText::undoBringsMarksBack()
{
    m_memo->setText(u"a\u2029b"_qs);
    m_memo->select(2, 2);
    QTest::keyClicks(focused(), u"x"_qs);
    QCOMPARE(m_memo->text(), u"a\u2029xb"_qs);
    QTest::keyClick(focused(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_memo->text(), u"a\u2029b"_qs);
    QTest::keyClick(focused(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_memo->text(), u"a\u2029xb"_qs);

    // Puts the caret right behind the paragraph separator, so Backspace removes that and not the
    // x. Undo must then bring back the same character, not a line break or a space.
    m_memo->select(2, 2);
    QTest::keyClick(focused(), Qt::Key_Backspace);
    QCOMPARE(m_memo->text(), u"axb"_qs);
    QTest::keyClick(focused(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_memo->text(), u"a\u2029xb"_qs);
}

void TestMemoText::markedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("marked");

    QTest::newRow("nothing") << u"abc"_qs << 1 << 1 << QString();
    QTest::newRow("a CR") << u"a\rb"_qs << 1 << 2 << u"\r"_qs;
    QTest::newRow("across a line break") << u"ab\r\ncd"_qs << 1 << 5 << u"b\r\nc"_qs;
    // The same range with its ends swapped: the marked text still reads forwards, but the caret
    // ends up at 1.
    QTest::newRow("marked backwards") << u"ab\r\ncd"_qs << 5 << 1 << u"b\r\nc"_qs;
    QTest::newRow("no-break space") << u"a\u00A0b"_qs << 0 << 3 << u"a\u00A0b"_qs;
    QTest::newRow("part of a run of marks") << u"\r\r\r"_qs << 1 << 2 << u"\r"_qs;
    QTest::newRow("a byte that was no text") << u"x\xDC80"_qs << 1 << 2 << u"\xDC80"_qs;
    QTest::newRow("whole text") << u"\u2029\n\uFDD1"_qs << 0 << 3 << u"\u2029\n\uFDD1"_qs;
}

void TestMemoText::markedText()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, marked);

    m_memo->setText(text);
    m_memo->select(start, end);
    QCOMPARE(m_memo->markedText(), marked);
    QCOMPARE(m_memo->hasMarkedText(), !marked.isEmpty());
    // The second argument of select is where the caret goes, even when it is the smaller one.
    QCOMPARE(m_memo->caretPosition(), end);
}

void TestMemoText::clickPlacesTheCaret_data()
{
    QTest::addColumn<QPoint>("fromCorner"); // negative: from the bottom right corner
    QTest::addColumn<int>("caret");

    QTest::newRow("top left corner") << QPoint(6, 6) << 0;
    QTest::newRow("below the text, bottom right corner") << QPoint(-24, -24) << 5;
}

void TestMemoText::clickPlacesTheCaret()
{
    QFETCH(QPoint, fromCorner);
    QFETCH(int, caret);

    m_memo->setText(u"ab\ncd"_qs);
    // The caret starts at 2, so neither expected position, 0 or 5, can be met unless the click
    // moves it.
    m_memo->select(2, 2);
    // At the size set in init the bottom right corner is (264, 206), so an offset of (-24, -24)
    // clicks at (240, 182).
    const QPoint corner = fromCorner.x() < 0 ? m_memo->rect().bottomRight() : QPoint();
    // As the window system delivers it: to whatever part of the window is under the mouse.
    QTest::mouseClick(m_memo->windowHandle(), Qt::LeftButton, {}, corner + fromCorner);
    QCOMPARE(m_memo->caretPosition(), caret);
    QVERIFY(m_memo->hasFocus());
}

void TestMemoText::copyPutsRealCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("copied");

    QTest::newRow("CR") << u"\r"_qs << u"\r"_qs;
    QTest::newRow("line break") << u"a\nb"_qs << u"a\nb"_qs;
    QTest::newRow("CR LF") << u"a\r\nb"_qs << u"a\r\nb"_qs;
    QTest::newRow("no-break space") << u"\u00A0"_qs << u"\u00A0"_qs;
    QTest::newRow("line separator") << u"\u2028"_qs << u"\u2028"_qs;
    QTest::newRow("paragraph separator") << u"\u2029"_qs << u"\u2029"_qs;
    QTest::newRow("frame mark") << u"\uFDD0"_qs << u"\uFDD0"_qs;
    QTest::newRow("object replacement") << u"\uFFFC"_qs << u"\uFFFC"_qs;
    QTest::newRow("pair") << u"\U0001F600"_qs << u"\U0001F600"_qs;
    QTest::newRow("real CR symbol") << u"\u240D"_qs << u"\u240D"_qs;
    QTest::newRow("private-use character") << u"\uF7FF"_qs << u"\uF7FF"_qs;
    // A lone surrogate is not valid text for other programs, so each one is copied as U+FFFD. The
    // memo's own text keeps the originals.
    QTest::newRow("bytes that were no text") << u"a\xDC80\xDCFF"_qs << u"a\uFFFD\uFFFD"_qs;
}

void TestMemoText::copyPutsRealCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, copied);

    m_memo->setText(text);
    m_memo->selectAll();
    m_memo->copy();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    // Other programs read plain text only; the memo's own exact copy is no text type.
    QCOMPARE(data->formats().filter(u"text/"_qs), QStringList{u"text/plain"_qs});
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    QCOMPARE(m_memo->text(), text);
}

// The same CR would become a line break if it came from another program, as the lone CR row of
// pastedLineBreaks_data shows.
void TestMemoText::cutPutsRealCharacters()
{
    m_memo->setText(u"a\r\u00A0b"_qs);
    m_memo->select(1, 3);
    m_memo->cut();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"\r\u00A0"_qs);
    QCOMPARE(m_memo->text(), u"ab"_qs);
    // Inside the program the exact text goes through the clipboard: the CR stays a CR.
    m_memo->paste();
    QCOMPARE(m_memo->text(), u"a\r\u00A0b"_qs);
}

using MemoEdit = std::function<void(TMemo &)>;

void TestMemoText::outOfMemoryIsTheProgramsError_data()
{
    QTest::addColumn<MemoEdit>("edit");
    // What the user is told: the failure the command raises for the program's error handler, or
    // the box that handler shows when a key of the editor's own runs out.
    QTest::addColumn<QString>("told");

    constexpr qsizetype megabyte = 1024 * 1024;
    // 32 Mi characters of two bytes take 64 MiB, four times the figure later given to limitMemory.
    // The string is built before that limit applies, and the closures share its data because
    // copying a QString does not duplicate it.
    const QString large(32 * megabyte, u'p');
    QTest::newRow("paste command") << MemoEdit([large](TMemo &memo) {
        QGuiApplication::clipboard()->setText(large);
        memo.paste();
    }) << u"raised Out of memory"_qs;
    QTest::newRow("new text") << MemoEdit([large](TMemo &memo) { memo.setText(large); })
                              << u"raised Out of memory"_qs;
    // A key press reaches the editor through Qt's event handling, not through a call the test
    // could catch from, so this row expects a box where the paste command raises an exception.
    QTest::newRow("paste key") << MemoEdit([large](TMemo &memo) {
        QGuiApplication::clipboard()->setText(large);
        QTest::keyClick(memo.focusProxy(), Qt::Key_Insert, Qt::ShiftModifier);
    }) << u"shown Out of memory."_qs;
}

void TestMemoText::outOfMemoryIsTheProgramsError()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("the address sanitizer ends the process when memory runs out instead of failing");
#endif
    QFETCH(MemoEdit, edit);
    QFETCH(QString, told);

    m_memo->setText(u"kept"_qs);
    // A caret away from the start lets the check below notice a failed edit that reset it to 0.
    m_memo->select(2, 2);
    // The values are 10 and 11, so a child that ends with the common codes 0 or 1 is not taken for
    // a pass.
    enum Outcome { toldAndKept = 10, otherOutcome };
    const int exitCode = exitCodeOfChild([&] {
        // This matches no row, so the test fails if the limit could not be set.
        QString outcome = u"memory not limited"_qs;
        if (limitMemory(16 * 1024 * 1024)) {
            try {
                // An exception from the edit leaves this statement for the handlers below.
                // Otherwise the boxes are counted, and only exactly one yields its text.
                const QList<ShownError> shown = errorsShownBy([&] { edit(*m_memo); });
                outcome = shown.size() == 1 ? u"shown "_qs + shown.front().text
                                            : u"shown %1 boxes"_qs.arg(shown.size());
            } catch (const EOutOfMemory &error) {
                outcome = u"raised "_qs + error.message();
            } catch (...) {
                outcome = u"raised a failure of another kind"_qs;
            }
        }
        // Checked whichever way the failure was told: the old text and caret must have survived
        // the attempt.
        const bool kept = m_memo->text() == u"kept" && m_memo->caretPosition() == 2;
        // Only the exit code is compared outside, so the child itself prints what happened.
        if (outcome != told || !kept)
            qWarning("%s, the text %s", qPrintable(outcome), kept ? "kept" : "changed");
        return outcome == told && kept ? toldAndKept : otherOutcome;
    });
    QCOMPARE(exitCode, int(toldAndKept));
}

// The .moc include that follows is needed because the Q_OBJECT class is declared in a source file
// and not in a header.
SCRIVLO_TEST_MAIN(TestMemoText)
#include "tst_memotext.moc"
