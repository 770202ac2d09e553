/*
 * Checks the About box both as the program opens it and as a form built directly. Tests of
 * behaviour go through runAboutBox, which queues its work, calls ShowAboutBox and returns a record
 * of what happened; the work runs inside the dialog's event loop while that call is blocked. Tests
 * of fonts, labels, button, banner and icon build a TAboutForm on the stack without showing it.
 * Each test must leave no top-level widget behind, which cleanup() checks.
 */
#include "AboutFrm.h"
#include "TButton.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QWindow>

#include <functional>

namespace {

// Every way of closing the dialog ends it with the cancel value.
constexpr int cancelResult = 2;
// The top left corner of the window's frame, while the size below is that of the area inside the
// frame.
constexpr QPoint designedPlace{268, 173};
constexpr QSize designedSize{365, 220};

// One user action on the open dialog, carried out by act(). A new value needs a case there and a
// row in the data table.
enum class Way {
    LeftClick,
    MiddleClick,
    RightClick,
    Space,
    SpaceHeld,
    ShiftSpace,
    AltSpace,
    Return,
    Enter,
    CtrlReturn,
    EscAtButton,
    EscAtDialog,
    Tab,
    ShiftTab,
    Backtab,
    WidgetClose,
    WindowSystemClose,
};

// Keys go straight to the button or to the form, so a case tests how that widget handles them and
// does not depend on where the focus is.
void act(Way way, TAboutForm *form)
{
    QWidget *button = form->Button1;
    switch (way) {
    case Way::LeftClick:
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    case Way::MiddleClick:
        QTest::mouseClick(button, Qt::MiddleButton);
        break;
    case Way::RightClick:
        QTest::mouseClick(button, Qt::RightButton);
        break;
    case Way::Space:
        QTest::keyClick(button, Qt::Key_Space);
        break;
    // Pressed and not released: the dialog has to stay open until the key comes up.
    case Way::SpaceHeld:
        QTest::keyPress(button, Qt::Key_Space);
        break;
    case Way::ShiftSpace:
        QTest::keyClick(button, Qt::Key_Space, Qt::ShiftModifier);
        break;
    case Way::AltSpace:
        QTest::keyClick(button, Qt::Key_Space, Qt::AltModifier);
        break;
    case Way::Return:
        QTest::keyClick(button, Qt::Key_Return);
        break;
    // The keypad's Enter is a key of its own and carries the keypad modifier, as a real key press
    // would.
    case Way::Enter:
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    case Way::CtrlReturn:
        QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
        break;
    case Way::EscAtButton:
        QTest::keyClick(button, Qt::Key_Escape);
        break;
    // Goes to the dialog itself, so the button gets no chance to handle the key first.
    case Way::EscAtDialog:
        QTest::keyClick(form, Qt::Key_Escape);
        break;
    case Way::Tab:
        QTest::keyClick(button, Qt::Key_Tab);
        break;
    case Way::ShiftTab:
        QTest::keyClick(button, Qt::Key_Tab, Qt::ShiftModifier);
        break;
    case Way::Backtab:
        QTest::keyClick(button, Qt::Key_Backtab, Qt::ShiftModifier);
        break;
    case Way::WidgetClose:
        form->close();
        break;
    // Closes through the native window, the path a title bar's close button takes, rather than
    // through the widget.
    case Way::WindowSystemClose:
        form->windowHandle()->close();
        break;
    }
}

// What happened to one About box opened by ShowAboutBox.
struct Run {
    // Set only when the modal window really was a TAboutForm; tests check it first, because the
    // other fields mean nothing without it.
    bool shown = false;
    // Taken before the helper closes the dialog itself, so it tells whether the work alone had
    // closed it.
    bool openAfterWork = false;
    // Only to be compared, never followed: the widget may be gone once the run is over.
    QWidget *focusAfterWork = nullptr;
    // Every result the dialog finished with, in order. A list rather than one value, so that
    // finishing twice would show.
    QList<int> results;
    // Becomes null when the dialog is destroyed, which tells a deleted box from one that is merely
    // hidden.
    QPointer<TAboutForm> form;
};

// Opens the About box, does the work once it is shown and active, then closes it with OK if it
// is still open.
Run runAboutBox(const std::function<void(TAboutForm *)> &work)
{
    Run run;
    // Queued now, run inside the event loop of ShowAboutBox below, so the references to run and
    // work are still valid when it is called.
    whenModalShown([&run, &work](QWidget *modal) {
        auto *form = qobject_cast<TAboutForm *>(modal);
        // Some other modal window is closed so that the call can return; shown stays false and the
        // test fails on that.
        if (!form) {
            modal->close();
            return;
        }
        run.shown = true;
        run.form = form;
        QObject::connect(form, &QDialog::finished, [&run](int result) { run.results << result; });
        // Focus and keys count only in an active window. If it does not become active in time, the
        // work is left out.
        if (QTest::qWaitForWindowActive(form))
            work(form);
        run.openAfterWork = form->isVisible();
        run.focusAfterWork = QApplication::focusWidget();
        // A click on OK ends the box with cancelResult, 2. If it has to be forced shut, -1 lands
        // in results, and a comparison with {2} fails.
        if (form->isVisible())
            QTest::mouseClick(form->Button1, Qt::LeftButton);
        // A dialog that refused to close must not hang the test.
        if (form->isVisible())
            form->done(-1);
    });
    ShowAboutBox();
    return run;
}

} // namespace

// Needed for QFETCH of a Way; it has to stand at global scope, after the anonymous namespace.
Q_DECLARE_METATYPE(Way)

class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void waysOfUsingTheDialog_data();
    void waysOfUsingTheDialog();
    void opensWithFocusOnOk();
    void designedFrameAndFixedSize();
    void eachCallMakesAFreshDialogAtTheDesignedPlace();
    void fonts();
    void labels_data();
    void labels();
    void okButton();
    void bannerShowsPictureAtItsOwnSizeFromTopLeft();
    void windowIconIsTheCentreOfTheLandscape();
    void inFrontOfTheMainWindow();
};

void TestAbout::cleanup()
{
    // Forms on a test's stack are gone by now, so anything found here is a leaked or still open
    // window.
    QCOMPARE(QApplication::topLevelWidgets(), QWidgetList());
}

// "closes" tells whether the action alone ends the dialog. In the rows with false the helper's
// click on OK ends it afterwards.
void TestAbout::waysOfUsingTheDialog_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("closes");
    QTest::newRow("left click on OK") << Way::LeftClick << true;
    QTest::newRow("middle click on OK") << Way::MiddleClick << true;
    QTest::newRow("right click on OK") << Way::RightClick << false;
    QTest::newRow("Space pressed and released") << Way::Space << true;
    QTest::newRow("Space held down") << Way::SpaceHeld << false;
    QTest::newRow("Shift+Space") << Way::ShiftSpace << false;
    QTest::newRow("Alt+Space") << Way::AltSpace << false;
    QTest::newRow("Return") << Way::Return << true;
    QTest::newRow("Enter") << Way::Enter << true;
    QTest::newRow("Ctrl+Return") << Way::CtrlReturn << false;
    // A plain QDialog is rejected by Esc; this one has to ignore it, at the button and at the
    // dialog alike.
    QTest::newRow("Esc at OK") << Way::EscAtButton << false;
    QTest::newRow("Esc at the dialog") << Way::EscAtDialog << false;
    QTest::newRow("Tab") << Way::Tab << false;
    QTest::newRow("Shift+Tab") << Way::ShiftTab << false;
    QTest::newRow("Backtab") << Way::Backtab << false;
    QTest::newRow("close()") << Way::WidgetClose << true;
    QTest::newRow("window system's close") << Way::WindowSystemClose << true;
}

void TestAbout::waysOfUsingTheDialog()
{
    QFETCH(Way, way);
    QFETCH(bool, closes);
    QWidget *button = nullptr;
    const Run run = runAboutBox([&](TAboutForm *form) {
        button = form->Button1;
        act(way, form);
    });
    QVERIFY(run.shown);
    // Two rows traced: Return closes the box itself, so openAfterWork is false and the single 2
    // comes from the key. Esc leaves it open with the focus still on the button, and the 2 comes
    // from the helper's click.
    QCOMPARE(run.openAfterWork, !closes);
    if (!closes)
        QCOMPARE(run.focusAfterWork, button);
    QCOMPARE(run.results, QList<int>{cancelResult});
    // The dialog has to be destroyed, not just hidden, by the time ShowAboutBox has returned.
    QVERIFY(run.form.isNull());
}

void TestAbout::opensWithFocusOnOk()
{
    QWidget *button = nullptr;
    QWidget *focused = nullptr;
    const Run run = runAboutBox([&](TAboutForm *form) {
        button = form->Button1;
        // Read before any input is sent, so it is the focus the dialog opened with.
        focused = QApplication::focusWidget();
    });
    QVERIFY(run.shown);
    QVERIFY(button);
    QCOMPARE(focused, button);
}

void TestAbout::designedFrameAndFixedSize()
{
    const Run run = runAboutBox([](TAboutForm *form) {
        QCOMPARE(form->windowTitle(), u"О..."_qs);
        QCOMPARE(form->frameGeometry().topLeft(), designedPlace);
        QCOMPARE(form->size(), designedSize);
        QCOMPARE(form->windowModality(), Qt::ApplicationModal);
        const Qt::WindowFlags flags = form->windowFlags();
        // The mask leaves only the window type, so the hint flags checked next do not disturb the
        // comparison.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));

        // Both limits are tried: 730 by 440 must be cut down to the designed size, and half of it
        // raised back.
        form->resize(designedSize * 2);
        QCOMPARE(form->size(), designedSize);
        form->resize(designedSize / 2);
        QCOMPARE(form->size(), designedSize);
        // Maximizing is a separate way to grow a window and must not get round the fixed size
        // either.
        form->setWindowState(Qt::WindowMaximized);
        QCOMPARE(form->size(), designedSize);
    });
    QVERIFY(run.shown);
}

void TestAbout::eachCallMakesAFreshDialogAtTheDesignedPlace()
{
    const char *mark = "openedBefore";
    // The first box is marked and moved. A reused dialog would still carry the mark, and a
    // remembered position would show up as (318, 213) instead of (268, 173).
    const Run first = runAboutBox([mark](TAboutForm *form) {
        form->setProperty(mark, true);
        form->move(designedPlace + QPoint(50, 40));
        // Confirms that the move took effect; without it the check of the second place would prove
        // nothing.
        QCOMPARE(form->frameGeometry().topLeft(), designedPlace + QPoint(50, 40));
    });
    QVERIFY(first.shown);
    QVERIFY(first.form.isNull());

    QVariant markOfSecond;
    QPoint placeOfSecond;
    const Run second = runAboutBox([&](TAboutForm *form) {
        markOfSecond = form->property(mark);
        placeOfSecond = form->frameGeometry().topLeft();
    });
    QVERIFY(second.shown);
    // property() returns an invalid QVariant for a name never set on that object, so the second
    // box is a new one.
    QVERIFY(!markOfSecond.isValid());
    QCOMPARE(placeOfSecond, designedPlace);
    QCOMPARE(second.results, QList<int>{cancelResult});
}

void TestAbout::fonts()
{
    TAboutForm form;
    const QFont dialog = form.font();
    QCOMPARE(dialog.family(), u"Microsoft Sans Serif"_qs);
    QCOMPARE(dialog.pixelSize(), 13);
    // The weight lies strictly between the two named ones; Light and Normal themselves both fail.
    QVERIFY(dialog.weight() > QFont::Light);
    QVERIFY(dialog.weight() < QFont::Normal);
    QVERIFY(!dialog.italic());
    QVERIFY(!dialog.underline());
    QVERIFY(!dialog.strikeOut());
    const QFont banner = form.Label4->font();
    QCOMPARE(banner.family(), u"Microsoft Sans Serif"_qs);
    QCOMPARE(banner.pixelSize(), 27);
    QCOMPARE(banner.weight(), QFont::Bold);

    // Whatever face stands in is a proportional sans serif face at the designed height.
    for (const QFont &font : {dialog, banner}) {
        // QFont holds what was asked for; QFontInfo tells which face is really used, which depends
        // on the fonts installed.
        const QFontInfo shown(font);
        QCOMPARE(shown.pixelSize(), font.pixelSize());
        QVERIFY(!shown.fixedPitch());
        // "DejaVu Serif" fails here, while "DejaVu Sans" and "Microsoft Sans Serif" pass.
        QVERIFY2(!shown.family().contains(u"Serif"_qs) || shown.family().contains(u"Sans"_qs),
                 qPrintable(shown.family()));
    }
    for (QWidget *widget : QWidgetList{form.Label1, form.Label9, form.Button1})
        QCOMPARE(widget->font(), dialog);
    for (QWidget *widget : QWidgetList{form.Label4, form.Label7, form.Button1}) {
        QCOMPARE(widget->palette().color(QPalette::WindowText), QColor(Qt::black));
        QCOMPARE(widget->palette().color(QPalette::ButtonText), QColor(Qt::black));
    }
}

// Names stand at x 16 and values at x 184, in five rows 24 pixels apart, from 40 to 136. Label4 is
// the banner and has a test of its own.
void TestAbout::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<Qt::Alignment>("alignment");
    const Qt::Alignment topLeft = Qt::AlignLeft | Qt::AlignTop;
    // The one label centred vertically; the others are aligned to the top.
    QTest::newRow("Label1") << u"Label1"_qs << QPoint(16, 40) << u"Автор"_qs
                            << (Qt::AlignLeft | Qt::AlignVCenter);
    QTest::newRow("Label2") << u"Label2"_qs << QPoint(16, 64) << u"Издатель"_qs << topLeft;
    QTest::newRow("Label3") << u"Label3"_qs << QPoint(16, 88) << u"Дата выхода"_qs << topLeft;
    QTest::newRow("Label5") << u"Label5"_qs << QPoint(16, 112) << u"Сайт"_qs << topLeft;
    QTest::newRow("Label6") << u"Label6"_qs << QPoint(16, 136) << u"E-mail"_qs << topLeft;
    QTest::newRow("Label7") << u"Label7"_qs << QPoint(184, 40) << QString() << topLeft;
    QTest::newRow("Label8") << u"Label8"_qs << QPoint(184, 64) << QString() << topLeft;
    QTest::newRow("Label9") << u"Label9"_qs << QPoint(184, 88) << u"26.12.2002"_qs << topLeft;
    QTest::newRow("Label10") << u"Label10"_qs << QPoint(184, 112) << QString() << topLeft;
    QTest::newRow("Label11") << u"Label11"_qs << QPoint(184, 136) << QString() << topLeft;
}

// A caption left empty in the table is the program's own text: any one line that fits.
void TestAbout::labels()
{
    QFETCH(QString, name);
    QFETCH(QPoint, place);
    QFETCH(QString, caption);
    QFETCH(Qt::Alignment, alignment);
    TAboutForm form;
    auto *label = form.findChild<QLabel *>(name);
    QVERIFY(label);
    // A direct child of the form, so that pos() below is in the form's coordinates.
    QCOMPARE(label->parentWidget(), &form);
    if (caption.isEmpty())
        QVERIFY(!label->text().trimmed().isEmpty());
    else
        QCOMPARE(label->text(), caption);
    QVERIFY(!label->text().contains(QLatin1Char('\n')));
    QCOMPARE(label->pos(), place);
    QCOMPARE(label->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask), alignment);
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);

    // Sized to its caption: one line of the dialog's font, as wide as the text give or take the
    // rounding of its edges.
    const QFontMetrics metrics(form.font());
    QCOMPARE(label->height(), metrics.height());
    QVERIFY(qAbs(label->width() - metrics.horizontalAdvance(label->text())) <= 1);
    // The whole label lies inside the dialog, so a longer text of the program's own cannot be cut
    // off at the edge unnoticed.
    QVERIFY(QRect(QPoint(), form.size()).contains(label->geometry()));

    QAccessibleInterface *readable = QAccessible::queryAccessibleInterface(label);
    QVERIFY(readable);
    // A screen reader has to announce the label by the text it shows.
    QCOMPARE(readable->text(QAccessible::Name), label->text());
}

void TestAbout::okButton()
{
    TAboutForm form;
    QCOMPARE(form.Button1->objectName(), u"Button1"_qs);
    QCOMPARE(form.Button1->text(), u"OK"_qs);
    // The button is centred to within a pixel: 144 pixels are free on its left and 365 - 144 - 75
    // = 146 on its right.
    QCOMPARE(form.Button1->geometry(), QRect(144, 184, 75, 25));
    // With neither flag set, the dialog does not press OK on its own when Return arrives; the
    // button has to handle the key itself.
    QVERIFY(!form.Button1->isDefault());
    QVERIFY(!form.Button1->autoDefault());
    QVERIFY(form.Button1->focusPolicy() & Qt::TabFocus);

    // Checked again on an open dialog, because QDialog may make a button the default one only when
    // it is shown.
    const Run run = runAboutBox([](TAboutForm *shown) {
        QPushButton *button = shown->Button1;
        QVERIFY(!button->isDefault());
    });
    QVERIFY(run.shown);
}

void TestAbout::bannerShowsPictureAtItsOwnSizeFromTopLeft()
{
    TAboutForm form;
    QLabel *banner = form.Label4;
    QCOMPARE(banner->geometry(), QRect(0, 0, 365, 31));
    QCOMPARE(banner->text(), u"Scrivlo 1.0"_qs);
    QCOMPARE(banner->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    // Both images are brought to the same format without alpha, so that their pixel values can be
    // compared directly.
    const QImage picture =
        QImage(u":/images/landscape.png"_qs).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), QSize(512, 256));
    // Renders the label without showing the form. Equal coordinates are compared below, so a
    // scaled, centred or shifted picture would fail.
    const QImage shown = banner->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), banner->size());

    // Left and right of the centred caption the banner shows the picture's own pixels.
    const int textWidth = QFontMetrics(banner->font()).horizontalAdvance(banner->text());
    // Where the centred caption begins: a text 165 pixels wide in the 365 pixel banner starts at
    // 100.
    const int textLeft = (banner->width() - textWidth) / 2;
    // Glyphs may reach slightly beyond their measured width. With the numbers above, columns 96 to
    // 268 are left out.
    constexpr int clearance = 4;
    int compared = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (x >= textLeft - clearance && x < textLeft + textWidth + clearance)
                continue;
            if (shown.pixel(x, y) != picture.pixel(x, y))
                QFAIL(qPrintable(u"banner differs from the picture at %1, %2"_qs.arg(x).arg(y)));
            ++compared;
        }
    }
    // Guards against an empty comparison: on average more than 100 columns of each row must have
    // been compared, over 3100 pixels for 31 rows.
    QVERIFY(compared > shown.height() * 100);

    // The caption is drawn in black over the picture.
    bool blackSeen = false;
    for (int y = 0; y < shown.height() && !blackSeen; ++y) {
        // Antialiasing may leave few fully black pixels, so a dark grey below 40 counts too; one
        // such pixel is enough.
        for (int x = textLeft; x < textLeft + textWidth && !blackSeen; ++x)
            blackSeen = qGray(shown.pixel(x, y)) < 40;
    }
    QVERIFY(blackSeen);
}

void TestAbout::windowIconIsTheCentreOfTheLandscape()
{
    TAboutForm form;
    const QIcon icon = form.windowIcon();
    const QImage landscape(u":/images/landscape.png"_qs);
    const int side = landscape.height();
    // The largest centred square: from 512 by 256 it takes 256 by 256, starting at x = (512 - 256)
    // / 2 = 128.
    const QImage centre = landscape.copy((landscape.width() - side) / 2, 0, side, side);
    // Asked for twice the width, the icon still offers only the square, so it was not made from
    // the whole wide picture.
    QCOMPARE(icon.actualSize(QSize(side * 2, side)), QSize(side, side));
    QCOMPARE(icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_RGB32),
             centre.convertToFormat(QImage::Format_RGB32));
}

void TestAbout::inFrontOfTheMainWindow()
{
    // The first form created this way becomes the main form, which the next line confirms. The
    // guarded pointer shows later whether it survived the About box.
    QPointer<QWidget> mainForm = TApplication::instance()->createForm<QWidget>();
    QCOMPARE(TApplication::instance()->mainForm(), mainForm.data());
    mainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainForm));

    QWidget *parent = nullptr;
    bool separateWindow = false;
    const Run run = runAboutBox([&](TAboutForm *form) {
        parent = form->parentWidget();
        // A dialog with a parent is still a window of its own, not a child drawn inside the main
        // form.
        separateWindow = form->isWindow();
    });
    QVERIFY(run.shown);
    QCOMPARE(parent, mainForm.data());
    QVERIFY(separateWindow);
    QVERIFY(run.form.isNull());
    // Destroying the dialog must not take its parent with it.
    QVERIFY(mainForm);
    // The main form is a top-level widget, so it has to go before cleanup() looks for any that are
    // left.
    delete mainForm.data();
}

SCRIVLO_TEST_MAIN(TestAbout)
#include "tst_about.moc"
