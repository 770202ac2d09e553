/*
 * Checks how a thrown exception reaches the user: through TApplication::guard, out of an event
 * handler run by the event loop, and as a failure at startup. Error boxes are modal and block the
 * code that raised them, so each test arranges who reads and answers the box before it triggers
 * the failure. The texts are compared with the full stop rule applied, which the first test pins
 * down character by character.
 */
#include "Exceptions.h"
#include "TestSupport.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// An object whose event handler fails, as a command's handler might.
class FailingObject : public QObject {
public:
    bool event(QEvent *event) override
    {
        // Only the posted User event fails; other events keep QObject's normal handling. The
        // exception leaves event() itself, so it has to be caught between here and the loop.
        if (event->type() == QEvent::User)
            throw EFOpenError(QStringLiteral("Cannot open file /nowhere/a.txt"));
        return QObject::event(event);
    }
};

} // namespace

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void fullStopRule_data();
    void fullStopRule();
    void errorBoxShowsMessageWithOneDefaultOk();
    void silentAbortShowsNothing();
    void failingEventHandlerIsReportedAndLoopGoesOn();
    void oneErrorBoxAtATime();
    void startupFailureReport();
    void startupFailureReportOfForeignFailure();
};

// The rows fix a rule by character order: a stop is added when the last character sorts after the
// full stop. So "?" and "/" get one, while "!", ")", "," and the space, which sort before it, do
// not. An empty message has no last character and stays empty.
void TestApplication::fullStopRule_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << u"Cannot open file x"_qs << u"Cannot open file x."_qs;
    QTest::newRow("digit") << u"Error 42"_qs << u"Error 42."_qs;
    QTest::newRow("question mark") << u"Why?"_qs << u"Why?."_qs;
    QTest::newRow("full stop") << u"Done."_qs << u"Done."_qs;
    QTest::newRow("exclamation") << u"Stop!"_qs << u"Stop!"_qs;
    QTest::newRow("bracket") << u"(see above)"_qs << u"(see above)"_qs;
    QTest::newRow("comma") << u"a,"_qs << u"a,"_qs;
    QTest::newRow("space") << u"a "_qs << u"a "_qs;
    QTest::newRow("slash sorts after full stop") << u"/tmp/"_qs << u"/tmp/."_qs;
    QTest::newRow("cyrillic") << u"Ошибка"_qs << u"Ошибка."_qs;
    QTest::newRow("empty") << QString() << QString();
    // A file's name can look like markup; the box shows it as it is.
    QTest::newRow("name like markup")
        << u"Cannot create file /tmp/<h1><font color=red>Fake big red.text"_qs
        << u"Cannot create file /tmp/<h1><font color=red>Fake big red.text."_qs;
}

void TestApplication::fullStopRule()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(TApplication::messageWithFullStop(message), shown);
    // The same message goes through a real box, to show that guard applies the rule too. An empty
    // message still opens one box.
    const auto errors =
        errorsShownBy([&] { TApplication::guard([&] { throw EWriteError(message); }); });
    // Checked before first(), which must not be called on an empty list.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().text, shown);
    // The text property alone would not reveal markup being interpreted; what the box displays has
    // to match it as well.
    QCOMPARE(errors.first().asShown, shown);
}

void TestApplication::errorBoxShowsMessageWithOneDefaultOk()
{
    // Set only after all checks in the lambda have passed, so the final QVERIFY also fails if no
    // box came up.
    bool checked = false;
    whenModalShown([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->windowTitle(), QString());
        QCOMPARE(box->text(), u"Stream write error."_qs);
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Ok);
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
        QCOMPARE(box->escapeButton(), nullptr);
        checked = true;
        // Closes the box, which lets the guard call below return.
        box->button(QMessageBox::Ok)->click();
    });
    TApplication::guard([] { throw EWriteError(QStringLiteral("Stream write error")); });
    QVERIFY(checked);
}

void TestApplication::silentAbortShowsNothing()
{
    const auto errors = errorsShownBy([] { TApplication::guard([] { throw EAbort(); }); });
    QVERIFY(errors.isEmpty());
}

void TestApplication::failingEventHandlerIsReportedAndLoopGoesOn()
{
    FailingObject failing;
    int ticksAfterwards = 0;
    const auto errors = errorsShownBy([&] {
        // Posted, not sent, so that the loop delivers it and the exception does not pass through
        // this function. The queue takes ownership of the event.
        QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        QTimer::singleShot(50, [&] { ++ticksAfterwards; });
        // Runs the event loop until the timer has ticked, which proves the loop survived the
        // exception.
        QTRY_COMPARE(ticksAfterwards, 1);
    });
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().text, u"Cannot open file /nowhere/a.txt."_qs);
}

// The five failures arrive while the box for "first" is open. The first "b" and "c" wait their
// turn; the second "b" and "c" repeat waiting messages and "first" repeats the one on show, so
// these are dropped. That leaves three boxes: first, b, c.
void TestApplication::oneErrorBoxAtATime()
{
    // A clock whose handler fails on every tick, ticking on under a box another failure opened.
    QStringList failures = {u"b"_qs, u"c"_qs, u"b"_qs, u"first"_qs, u"c"_qs};
    QTimer clock;
    clock.setInterval(10);
    QObject::connect(&clock, &QTimer::timeout, [&] {
        if (failures.isEmpty())
            return clock.stop();
        // Taken off the list before guard is called, so a tick arriving during that call gets the
        // next message and not the same one again.
        const QString message = failures.takeFirst();
        TApplication::guard([&] { throw EWriteError(message); });
    });

    QStringList shown;
    int mostBoxesAtOnce = 0;
    QPointer<QMessageBox> firstBox;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // Counts all visible boxes, not just the active modal one, since a second box would hide
        // the first from that query.
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto boxes = std::count_if(windows.begin(), windows.end(), [](QWidget *window) {
            return qobject_cast<QMessageBox *>(window) && window->isVisible();
        });
        mostBoxesAtOnce = std::max(mostBoxesAtOnce, int(boxes));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // The pointer clears itself when the box is destroyed and then takes the next box. That
        // does no harm, as the list is empty by then and the check below no longer holds anything
        // open.
        if (!firstBox)
            firstBox = box;
        // The first box stays open until the clock has raised all its failures.
        if (box == firstBox && !failures.isEmpty())
            return;
        shown.append(box->text());
        box->button(QMessageBox::Ok)->click();
    });
    // Both timers must run before guard is called, because it blocks until its box is answered.
    // The checks right after it also require the waiting boxes to be done when it returns.
    answer.start();
    clock.start();
    TApplication::guard([] { throw EWriteError(u"first"_qs); });
    QCOMPARE(shown, QStringList({u"first."_qs, u"b."_qs, u"c."_qs}));
    QCOMPARE(mostBoxesAtOnce, 1);
    QVERIFY(failures.isEmpty());
}

void TestApplication::startupFailureReport()
{
    std::exception_ptr failure;
    try {
        throw EFOpenError(QStringLiteral("Cannot open file design"));
    } catch (...) {
        // Keeps the exception alive after the catch block ends, so it can be reported twice below.
        failure = std::current_exception();
    }
    const QString text = startupFailureText(failure);
    // The address differs between builds and runs, so only its form is matched: sixteen upper-case
    // hexadecimal digits. The message gains its full stop here too.
    const QRegularExpression shape(
        uR"(^Exception EFOpenError in module tst_application at [0-9A-F]{16}\.\nCannot open file design\.$)"_qs);
    QVERIFY2(shape.match(text).hasMatch(), qPrintable(text));
    // Sixteen zeros would fit the pattern, but this exception type must carry a real address.
    QVERIFY(!text.contains(u" at 0000000000000000"_qs));

    ShownError shown;
    whenModalShown([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        shown = {box->text(), box->windowTitle(), textAsShown(*box)};
        box->button(QMessageBox::Ok)->click();
    });
    QCOMPARE(reportStartupFailure(failure), 1);
    QCOMPARE(shown.caption, u"Application Error"_qs);
    QCOMPARE(shown.text, text);
}

void TestApplication::startupFailureReportOfForeignFailure()
{
    std::exception_ptr failure;
    try {
        throw std::runtime_error("bad design.");
    } catch (...) {
        failure = std::current_exception();
    }
    // An exception from outside the program's own classes is reported with its qualified type name
    // and an address of zeros. Its message already ends in a full stop and gets no second one.
    QCOMPARE(startupFailureText(failure),
             u"Exception std::runtime_error in module tst_application at 0000000000000000.\n"
             "bad design."_qs);
}

SCRIVLO_TEST_MAIN(TestApplication)
#include "tst_application.moc"
