#include "EditFrm.h"
#include "MainFrm.h"
#include "TMemo.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QProcess>

#include <algorithm>

// The menu bar as a screen reader follows it: from another process, through the focus events
// of the accessibility bus.
class TestMenuBarAccessible : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void highlightedTitleTakesTheFocus_data();
    void highlightedTitleTakesTheFocus();

private:
    void typeKeys(const QString &keys);
    static void tellFocused(QWidget &marker);
    bool toldAfter(qsizetype line, const QWidget &marker) const;
    QStringList toldSince(qsizetype line) const;

    TMainForm *form = nullptr;
    QProcess reader;
    QStringList lines;
    // Stand-ins that take the focus only as told to the bus, to show where its events are.
    QWidget ready;
    QWidget done;
};

void TestMenuBarAccessible::init()
{
    form = TApplication::instance()->createForm<TMainForm>();
    form->resize(480, 381);
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow(), 10000);
    QTRY_VERIFY(form->activeEditForm()->memText->hasFocus());
    // The bridge turns active once it has found the accessibility bus.
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);

    ready.setAccessibleName(QStringLiteral("ready"));
    done.setAccessibleName(QStringLiteral("done"));
    lines.clear();
    connect(&reader, &QProcess::readyReadStandardOutput, this, [this] {
        while (reader.canReadLine())
            lines << QString::fromUtf8(reader.readLine()).chopped(1);
    });
    reader.start(QStringLiteral(SCRIVLO_DESKTOP_READER), {QStringLiteral("focus")});
    QTRY_VERIFY_WITH_TIMEOUT(lines.contains(u"listening"), 20000);
    // The program hears of a new listener from the bus a while after it asked for the events,
    // and tells it nothing before.
    QTRY_VERIFY_WITH_TIMEOUT((tellFocused(ready), toldAfter(0, ready)), 20000);
}

void TestMenuBarAccessible::cleanup()
{
    reader.disconnect(this);
    reader.kill();
    reader.waitForFinished();
    delete form;
}

// The bridge to the accessibility bus holds back each key the window system gives until the
// screen readers have heard of it, and then sends it on as the program's own to what holds the
// keyboard, an open menu included: keys sent that way come in at once and in order.
void TestMenuBarAccessible::typeKeys(const QString &keys)
{
    for (const QString &name : keys.split(u' ', Qt::SkipEmptyParts)) {
        const QKeyCombination key = QKeySequence(name)[0];
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QWidget *holder = QApplication::activePopupWidget();
            if (!holder)
                holder = QApplication::focusWidget();
            QKeyEvent typed(type, key.key(), key.keyboardModifiers());
            QApplication::sendEvent(holder, &typed);
        }
    }
}

void TestMenuBarAccessible::tellFocused(QWidget &marker)
{
    QAccessibleEvent focus(&marker, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

bool TestMenuBarAccessible::toldAfter(qsizetype line, const QWidget &marker) const
{
    const QString name = u'|' + marker.accessibleName();
    return std::any_of(lines.begin() + line, lines.end(),
                       [&name](const QString &told) { return told.endsWith(name); });
}

// What took the focus, as role|name, from a line to the end marker; a screen reader speaks a
// change of the focus, so the same thing told again in a row is one.
QStringList TestMenuBarAccessible::toldSince(qsizetype line) const
{
    QStringList told;
    for (qsizetype at = line; at < lines.size(); ++at) {
        const QString &focused = lines.at(at);
        if (focused.endsWith(u"|done"))
            break;
        // The start marker may have been told more than once while the program was hearing of
        // the listener.
        if (!focused.endsWith(u"|ready") && (told.isEmpty() || told.last() != focused))
            told << focused;
    }
    return told;
}

void TestMenuBarAccessible::highlightedTitleTakesTheFocus_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("told");
    const QString file = u"menu item|Файл"_qs;
    const QString edit = u"menu item|Правка"_qs;
    const QString help = u"menu item|Помощь"_qs;
    const QString editor = u"text|"_qs;
    QTest::newRow("F10") << u"F10"_qs << QStringList{file};
    QTest::newRow("Right") << u"F10 Right"_qs << QStringList{file, edit};
    QTest::newRow("Left from the first") << u"F10 Left"_qs << QStringList{file, help};
    QTest::newRow("Right and back") << u"F10 Right Left"_qs << QStringList{file, edit, file};
    QTest::newRow("Esc gives the focus back") << u"F10 Escape"_qs << QStringList{file, editor};
    QTest::newRow("F10 again gives it back") << u"F10 F10"_qs << QStringList{file, editor};
    QTest::newRow("a menu opened and closed")
        << u"F10 Down Escape Right"_qs << QStringList{file, u"menu item|Новый"_qs, file, edit};
    QTest::newRow("F10 after Esc") << u"F10 Escape F10"_qs << QStringList{file, editor, file};
}

void TestMenuBarAccessible::highlightedTitleTakesTheFocus()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, told);
    const qsizetype start = lines.size();
    typeKeys(keys);
    // Events reach the listener in the order told: once the end marker is there, so is all
    // before it.
    tellFocused(done);
    QTRY_VERIFY_WITH_TIMEOUT(toldAfter(start, done), 20000);
    QCOMPARE(toldSince(start), told);
}

SCRIVLO_TEST_MAIN(TestMenuBarAccessible)
#include "tst_menubaraccessible.moc"
