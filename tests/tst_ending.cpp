/*
 * Runs a main form with three document windows, ends the program by the close box, the Exit
 * command or Esc in a dialog, and checks how the windows go. endBy does the shared work: it sets
 * up the windows, queues the given way of ending for the event loop, and tears the forms down
 * itself once the loop is over. Two event filters keep the record, one of destroyed windows and
 * close events, the other of message boxes shown.
 */
#include "AboutFrm.h"
#include "EditFrm.h"
#include "Exceptions.h"
#include "MainFrm.h"
#include "TMemo.h"
#include "TestSupport.h"

#include <QMdiArea>
#include <QMessageBox>
#include <QTimer>

namespace {

// Records what happens to the windows while the program ends.
class EndingWitness : public QObject {
public:
    QStringList destroyed;
    int closeEvents = 0;

    void watch(QWidget *window, const QString &name)
    {
        window->installEventFilter(this);
        // The name is copied now because destroyed is sent from the QObject destructor, when the
        // window can no longer be asked for its caption.
        connect(window, &QObject::destroyed, this, [this, name] { destroyed.append(name); });
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            ++closeEvents;
        return false;
    }
};

// Records every message box that is shown, however briefly.
class BoxWitness : public QObject {
public:
    QStringList shown;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched))
                shown.append(box->text());
        }
        return false;
    }
};

} // namespace

// Each way of ending runs as its own program: the application ends only once.
class TestEnding : public QObject {
    Q_OBJECT
private slots:
    void closeBox();
    void exitCommand();
    void escapeInTheAboutDialog();
    void escapeInAnErrorBox();

private:
    void endBy(const std::function<void(TMainForm *)> &way);
};

void TestEnding::endBy(const std::function<void(TMainForm *)> &way)
{
    auto *form = TApplication::instance()->createForm<TMainForm>();
    form->actnNewExecute(nullptr);
    form->actnNewExecute(nullptr);
    // Must outlive the forms, whose destroyed signals append to it during destroyOwnedForms.
    EndingWitness witness;
    for (int i = 0; i < form->mdiChildCount(); ++i) {
        auto *document = static_cast<TEditForm *>(form->mdiChild(i));
        document->memText->setText(u"unsaved"_qs);
        witness.watch(document, document->caption());
    }
    connect(form, &QObject::destroyed, &witness, [&] { witness.destroyed.append(u"main"_qs); });

    // A zero timer fires once run() has started its loop, so the way of ending meets a running
    // program.
    QTimer::singleShot(0, form, [form, way] { way(form); });
    TApplication::instance()->run();
    QVERIFY(TApplication::instance()->terminated());
    // Once the program is ending, failures are no longer shown.
    QVERIFY(errorsShownBy([] {
                TApplication::guard([] { throw EFOpenError(u"Cannot open file x"_qs); });
            }).isEmpty());
    // Ending the loop leaves the windows standing. destroyOwnedForms then takes the document
    // windows last made first and the main form at the end; form must not be used after that call.
    QCOMPARE(form->mdiChildCount(), 3);
    TApplication::instance()->destroyOwnedForms();
    QCOMPARE(witness.destroyed,
             QStringList({u"Untitled3"_qs, u"Untitled2"_qs, u"Untitled1"_qs, u"main"_qs}));
    QCOMPARE(witness.closeEvents, 0);
    QVERIFY(QApplication::topLevelWidgets().size() <= 1);
}

void TestEnding::closeBox()
{
    endBy([](TMainForm *form) {
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->close();
        // Closing ends the program without hiding the form first.
        QVERIFY(form->isVisible());
    });
}

void TestEnding::exitCommand()
{
    endBy([](TMainForm *form) { chooseMenuItem(form->mnuFile, form->mnuExit); });
}

void TestEnding::escapeInTheAboutDialog()
{
    endBy([](TMainForm *form) {
        // Set up before the menu item is chosen, so that it is in place when the dialog appears.
        // Esc there must end the whole program, not just close the dialog, as endBy checks.
        whenModalShown([](QWidget *modal) {
            QVERIFY(qobject_cast<TAboutForm *>(modal));
            QVERIFY(QTest::qWaitForWindowActive(modal));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        chooseMenuItem(form->mnuHelp, form->mnuAbout);
    });
}

void TestEnding::escapeInAnErrorBox()
{
    // A failure raised while the box is open waits for it; once Esc in the box has ended the
    // program, it is not shown, not even for a moment.
    BoxWitness boxes;
    // A filter on the application object sees the events of its widgets, so a box is caught
    // without being known beforehand.
    qApp->installEventFilter(&boxes);
    endBy([](TMainForm *) {
        whenModalShown([](QWidget *modal) {
            QVERIFY(qobject_cast<QMessageBox *>(modal));
            QVERIFY(QTest::qWaitForWindowActive(modal));
            TApplication::guard([] { throw EWriteError(u"Stream write error"_qs); });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        TApplication::guard([] { throw EFOpenError(u"Cannot open file x"_qs); });
    });
    // The box adds a full stop to the message thrown. The write error raised while it was open is
    // not in the list.
    QCOMPARE(boxes.shown, QStringList({u"Cannot open file x."_qs}));
}

SCRIVLO_TEST_MAIN(TestEnding)
#include "tst_ending.moc"
