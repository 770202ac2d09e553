#include "TextMime.h"

#include <QMimeData>
#include <QTest>

using namespace Qt::StringLiterals;

// Text on the clipboard and in drags, without a view: this program gets back every unit it put
// there, other programs read plain text in which a unit that is no character is U+FFFD, and
// their text comes in with their line breaks made line breaks of the text.
class TestTextMime : public QObject {
    Q_OBJECT
private slots:
    void comesBackExactly();
    void readsAsPlainTextElsewhere_data();
    void readsAsPlainTextElsewhere();
    void takesOtherProgramsLineBreaks_data();
    void takesOtherProgramsLineBreaks();
};

void TestTextMime::comesBackExactly()
{
    const QString text = u"a\r\nb\u2028"_s + QChar(0xDC80) + QChar(0) + u"\U00010400"_s;
    QMimeData data;
    TextMime::putText(data, text);
    QVERIFY(TextMime::hasText(data));
    QCOMPARE(TextMime::textOf(data), text);
    QCOMPARE(data.data(TextMime::exactTextType), TextMime::exactBytesOf(text));
}

void TestTextMime::readsAsPlainTextElsewhere_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");

    QTest::newRow("a lone low half") << u"a"_s + QChar(0xDC80) + u"b"_s << u"a\uFFFDb"_s;
    QTest::newRow("a lone high half at the end") << u"a"_s + QChar(0xD801) << u"a\uFFFD"_s;
    QTest::newRow("a pair stays") << u"\U00010400"_s << u"\U00010400"_s;
    QTest::newRow("a CR stays") << u"a\rb"_s << u"a\rb"_s;
}

void TestTextMime::readsAsPlainTextElsewhere()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QMimeData data;
    TextMime::putText(data, text);
    QCOMPARE(data.text(), plain);
    QCOMPARE(TextMime::readableText(text), plain);
}

void TestTextMime::takesOtherProgramsLineBreaks_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("text");

    QTest::newRow("CR LF") << u"a\r\nb"_s << u"a\nb"_s;
    QTest::newRow("a lone CR") << u"a\rb"_s << u"a\nb"_s;
    QTest::newRow("LF") << u"a\nb"_s << u"a\nb"_s;
    QTest::newRow("CR CR LF") << u"a\r\r\nb"_s << u"a\n\nb"_s;
}

void TestTextMime::takesOtherProgramsLineBreaks()
{
    QFETCH(QString, plain);
    QFETCH(QString, text);
    QMimeData data;
    data.setText(plain);
    QCOMPARE(TextMime::textOf(data), text);

    QMimeData picture;
    picture.setData(u"image/png"_s, "\x89PNG");
    QVERIFY(!TextMime::hasText(picture));
    QCOMPARE(TextMime::textOf(picture), std::nullopt);
}

QTEST_MAIN(TestTextMime)
#include "tst_textmime.moc"
