/*
 * Drives TOpenDialog and TSaveDialog through Qt's file dialog with key presses and clicks, and
 * checks the file name and filter index they end up with. A test builds a dialog with
 * makeDialog(), gives runDialog() a function that acts on it while Execute() is waiting, then
 * looks at the result; boxesShownBy() goes around this where message boxes matter. init() lays out
 * a new temporary folder and makes its work folder the current one before each row of cases, and
 * cleanup() undoes that. Tables of cases write the temporary folder as {dir}, which resolved()
 * replaces.
 */
#include "TFileDialogs.h"
#include "TMainMenu.h"
#include "TMenuBar.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Also the type of a column in the tables of cases, which is why it is declared a metatype after
// this namespace.
enum class Kind { Open, Save };

// Paths in the tables of cases stand in the test's folder for this.
constexpr QLatin1StringView testFolder("{dir}");

// The dialogs as the main window sets them up.
std::unique_ptr<TFileDialog> makeDialog(Kind kind)
{
    // The two patterns give the filter index its range here: 1 stands for *.txt and 2 for *.*,
    // while the list in the dialog counts the same two from 0.
    if (kind == Kind::Open) {
        auto dialog = std::make_unique<TOpenDialog>();
        dialog->setTitle(u"Open a text file"_s);
        dialog->setFilter(u"*.txt|*.*"_s);
        return dialog;
    }
    // No filter is set, so the list of types has nothing to offer; the extension is given without
    // its dot, and "notes" is expected to come out as "notes.txt".
    auto dialog = std::make_unique<TSaveDialog>();
    dialog->setTitle(u"Save As"_s);
    dialog->setDefaultExt(u"txt"_s);
    return dialog;
}

// Finds the box by the object name Qt gives it and yields null if no child has that name. A test
// that runs under PartRenamer must therefore reach the box in another way.
QLineEdit *nameBox(QFileDialog *dialog)
{
    return dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
}

QComboBox *typeList(QFileDialog *dialog)
{
    return dialog->findChild<QComboBox *>(u"fileTypeCombo"_s);
}

// Qt gives the confirming button a different standard role in each mode, so the mode has to be
// asked first; button() with the wrong one would return null.
QPushButton *acceptButton(QFileDialog *dialog)
{
    auto *box = dialog->findChild<QDialogButtonBox *>(u"buttonBox"_s);
    const bool open = dialog->acceptMode() == QFileDialog::AcceptOpen;
    return box->button(open ? QDialogButtonBox::Open : QDialogButtonBox::Save);
}

QPushButton *cancelButton(QFileDialog *dialog)
{
    return dialog->findChild<QDialogButtonBox *>(u"buttonBox"_s)->button(QDialogButtonBox::Cancel);
}

// Replaces what the name box holds, key by key.
void typeName(QFileDialog *dialog, const QString &name)
{
    QLineEdit *box = nameBox(dialog);
    // Everything is selected and deleted first, so an empty name leaves an empty box. Key events
    // are used rather than setText() because QLineEdit reports only a user's edits through
    // textEdited.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    // Keys that give letters beyond ASCII, as a Cyrillic layout does.
    for (const QChar letter : name) {
        // The char form of keyClick() is meant for ASCII. A letter such as П, U+041F, goes out as
        // an event with an unknown key that carries the letter as its text.
        if (letter.unicode() < 0x80)
            QTest::keyClick(box, char(letter.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(letter), {});
    }
}

// The names the file list shows, once the folder has been read.
QStringList listedNames(QFileDialog *dialog)
{
    // Reads what the model holds at this moment and does not wait. Qt's file system model fills
    // itself in the background, so callers repeat the call through the QTRY_ macros until the
    // expected names are there.
    auto *list = dialog->findChild<QListView *>(u"listView"_s);
    QStringList names;
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(root); ++row)
        names.append(list->model()->index(row, 0, root).data().toString());
    // The order is by character code, capitals before small letters, so the full work folder reads
    // README, a.txt, b.log, sub whatever order the view uses. Expected lists have to be written in
    // that order.
    names.sort();
    return names;
}

// Shows the dialog and lets user act on it; a user who left it open has failed, and the dialog
// is cancelled so that the test ends.
bool runDialog(TFileDialog &dialog, const std::function<void(QFileDialog *)> &user)
{
    // The handler has to be in place before Execute() is called, since Execute() comes back only
    // after the dialog is closed and nothing after it could act on the dialog.
    whenModalShown([user](QWidget *modal) {
        auto *shown = qobject_cast<QFileDialog *>(modal);
        if (!shown) {
            // QFAIL returns from the handler, so the foreign window is closed first; left open, it
            // would keep Execute() waiting.
            modal->close();
            QFAIL("the modal window is not a file dialog");
        }
        // Key presses and focus checks need an active window, so the user's part begins only once
        // the window system has made it one.
        QVERIFY(QTest::qWaitForWindowActive(shown));
        user(shown);
        // A check that fails inside user leaves only that function, not the test, and so skips the
        // click that would have closed the dialog. This is where such a dialog gets closed.
        if (shown->isVisible()) {
            shown->reject();
            QFAIL("the dialog stayed open");
        }
    });
    return dialog.Execute();
}

// What one message box said. The text it was given and the text as it appears are kept apart,
// because a file name that looks like markup could make the two differ.
struct ShownBox {
    QString title;
    QString text;
    QString asShown;
};

// Every message box that opens while work runs is read and closed, as Esc would close it.
QList<ShownBox> boxesShownBy(const std::function<void()> &work)
{
    // Work blocks while a dialog or box is open, so the boxes are looked for from a timer, which
    // goes on firing in the nested event loops. Boxes are listed in the order they opened.
    QList<ShownBox> shown;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&shown] {
        // The innermost modal window is the active one, so a box opened over the file dialog is
        // found here, while the file dialog alone fails the cast and is left for its own handler.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Read before the key press, because the box may be gone as soon as it is closed.
        shown.append({box->windowTitle(), box->text(), textAsShown(*box)});
        QTest::keyClick(box, Qt::Key_Escape);
    });
    watch.start();
    work();
    return shown;
}

void writeFile(const QString &path)
{
    // The checks here return from this function only. A failure is recorded against the running
    // test, but the caller carries on with its next line.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("text") == 4);
}

// While it lives, the parts of every file dialog made get other names as Qt names them, as
// another Qt release might call them.
class PartRenamer : public QObject {
public:
    explicit PartRenamer(const QStringList &names)
        : m_names(names)
    {
        // Installed on the application, the filter sees the events of every object in its thread,
        // so dialogs that are created later are covered too. Qt drops the filter when this object
        // is destroyed.
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only direct children of a file dialog are of interest; an event for any other object
        // passes untouched.
        if (event->type() != QEvent::ChildAdded || !qobject_cast<QFileDialog *>(watched))
            return false;
        QObject *part = static_cast<QChildEvent *>(event)->child();
        // ChildAdded is sent while the child is still being constructed, before it has its name,
        // so the renaming waits for the name to be set. Setting the new name emits the signal
        // again, but "fileNameEditRenamed" is not in the list, which ends the chain. With this
        // object as the context, the connection ends along with it.
        connect(part, &QObject::objectNameChanged, this, [this, part](const QString &name) {
            if (m_names.contains(name))
                part->setObjectName(name + u"Renamed"_s);
        });
        // The event is only observed; returning true would keep it from the dialog.
        return false;
    }

private:
    QStringList m_names;
};

// Clicks the row that shows the name in the view of the folder that the dialog shows, the list or
// the details, once the folder is read.
void pickListed(QFileDialog *dialog, const QString &shown)
{
    // Waiting comes first because a row can be matched and clicked only once the model has it.
    QTRY_VERIFY(listedNames(dialog).contains(shown));
    const bool detailed = dialog->viewMode() == QFileDialog::Detail;
    auto *view = dialog->findChild<QAbstractItemView *>(detailed ? u"treeView"_s : u"listView"_s);
    QVERIFY(view && view->isVisible());
    const QModelIndex root = view->rootIndex();
    // The search starts at the first row under the folder shown and stops at the first exact
    // match, so "a.txt" would not be satisfied by a name that merely contains it.
    const QModelIndexList rows = view->model()->match(view->model()->index(0, 0, root),
                                                      Qt::DisplayRole, shown, 1, Qt::MatchExactly);
    QVERIFY(!rows.isEmpty());
    // A row outside the visible part would have a rectangle outside the viewport, and the click
    // would miss it.
    view->scrollTo(rows.first());
    // Item views take mouse events through their viewport, and visualRect() is in the viewport's
    // coordinates, so the click is sent there.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(rows.first()).center());
    // The name reaching the box shows that the selection has been taken up; only then may the
    // caller confirm.
    QTRY_COMPARE(nameBox(dialog)->text(), shown);
}

} // namespace

// Lets QVariant hold a Kind, which addColumn and QFETCH rely on. The macro specializes a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

class TestFileDialogs : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openDialogShowsTypesAndStartsInWorkingFolder();
    void saveDialogShowsNoTypes();
    void dialogStateLastsForTheRunAlone();
    void oneResizableDialogModalToTheApplication();

    void confirmedName_data();
    void confirmedName();
    void returnConfirmsTypedName();
    void typedFolderIsOpenedNotChosen();

    void startingPlace_data();
    void startingPlace();

    void filterIndexFollowsConfirmedType();
    void filterIndexOutsideListStartsOnFirstType_data();
    void filterIndexOutsideListStartsOnFirstType();
    void cancelKeepsFileNameAndType_data();
    void cancelKeepsFileNameAndType();
    void escapeStaysInDialog();

    void writeProtectedChoiceRefused_data();
    void writeProtectedChoiceRefused();

    void namesInTheCodePage_data();
    void namesInTheCodePage();
    void workingFolderNamedInTheCodePage_data();
    void workingFolderNamedInTheCodePage();
    void questionsOfTheDialogShowNamesAsTheyAre();

    void partsNamedOtherwise_data();
    void partsNamedOtherwise();

private:
    // Gives an absolute path in the temporary folder, so it can be used only between init() and
    // the reset in cleanup().
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    // Takes its argument by value because replace() changes the string in place.
    // "{dir}/work/a.txt" becomes a path in the temporary folder; a text without the mark comes
    // back as it was.
    QString resolved(QString tablePath) const
    {
        return tablePath.replace(testFolder, m_dir->path());
    }

    // Owns the temporary folder; resetting it deletes the folder with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Where the process stood before init(), so that cleanup() can leave the temporary folder
    // before deleting it.
    QString m_previousWorkingFolder;
    // Compared again in cleanup() to catch a dialog or box that outlives its test.
    int m_topLevelsBefore = 0;
};

// Qt Test calls this before each test function and, where there is a table, before each of its
// rows, so no row sees files that another has made.
void TestFileDialogs::init()
{
    m_topLevelsBefore = int(QApplication::topLevelWidgets().size());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The working folder is a folder of its own, so that it is never mistaken for another.
    QVERIFY(QDir(m_dir->path()).mkpath(u"work/sub"_s));
    QVERIFY(QDir(m_dir->path()).mkpath(u"other"_s));
    // These entries tell the filters apart: *.txt lets through a.txt alone among the files, *.*
    // must also let through README, which has no dot, and the folder sub is listed in either case.
    writeFile(path(u"work/a.txt"_s));
    writeFile(path(u"work/b.log"_s));
    writeFile(path(u"work/README"_s));
    writeFile(path(u"other/c.txt"_s));
    // Remembered before the change, since afterwards the old folder can no longer be asked for.
    m_previousWorkingFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(path(u"work"_s)));
}

// Qt Test runs this after each row, also after one that failed, so it must cope with a test that
// stopped halfway.
void TestFileDialogs::cleanup()
{
    // The process has to be out of the temporary folder before that is deleted.
    QDir::setCurrent(m_previousWorkingFolder);
    // Folders made write-protected by a test must not keep their contents from being removed.
    QFile::setPermissions(path(u"locked"_s),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Comes after the permissions are restored, because entries in a folder without write
    // permission cannot be deleted.
    m_dir.reset();
    // The test function has returned by now and its local dialogs are destroyed, so a higher count
    // means a top-level window was left behind.
    QCOMPARE(int(QApplication::topLevelWidgets().size()), m_topLevelsBefore);
}

void TestFileDialogs::openDialogShowsTypesAndStartsInWorkingFolder()
{
    auto open = makeDialog(Kind::Open);
    // A dialog not yet run has no name and stands on the first type, counted from 1.
    QCOMPARE(open->fileName(), QString());
    QCOMPARE(open->filterIndex(), 1);
    runDialog(*open, [&](QFileDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), u"Open a text file"_s);
        QCOMPARE(dialog->directory().absolutePath(), path(u"work"_s));
        QCOMPARE(nameBox(dialog)->text(), QString());
        // With an empty name there is nothing to confirm, so the button has to be off from the
        // start.
        QVERIFY(!acceptButton(dialog)->isEnabled());
        QComboBox *types = typeList(dialog);
        QVERIFY(types->isVisible());
        QCOMPARE(types->count(), 2);
        QCOMPARE(types->itemText(0), u"*.txt"_s);
        QCOMPARE(types->itemText(1), u"*.*"_s);
        // Index 0 in the list answers to filter index 1 in the dialog object.
        QCOMPARE(types->currentIndex(), 0);
        // The pattern applies to files only: b.log and README drop out, while the folder sub stays
        // so that the user can go into it.
        const QStringList textFiles{u"a.txt"_s, u"sub"_s};
        QTRY_COMPARE(listedNames(dialog), textFiles);
        cancelButton(dialog)->click();
    });
}

// Qt's dialog keeps its state, such as the view chosen, from one dialog to the next for the run;
// nothing of it reaches the settings in the user's home, which other runs would read.
void TestFileDialogs::dialogStateLastsForTheRunAlone()
{
    // Qt keeps its file dialog settings under this name in the user's configuration folder; its
    // bytes are taken before the first dialog and compared after the last.
    const QString userSettings =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        u"/QtProject.conf"_s;
    const QByteArray before = readBytes(userSettings);
    // The view the user switches to, from the one the dialog shows.
    QFileDialog::ViewMode chosen = QFileDialog::List;
    auto open = makeDialog(Kind::Open);
    runDialog(*open, [&](QFileDialog *dialog) {
        // The test turns to whichever view is not showing, so it works no matter which one an
        // earlier dialog in this run has left behind.
        const bool detailed = dialog->viewMode() == QFileDialog::Detail;
        chosen = detailed ? QFileDialog::List : QFileDialog::Detail;
        auto *button = dialog->findChild<QAbstractButton *>(detailed ? u"listModeButton"_s
                                                                     : u"detailModeButton"_s);
        QVERIFY(button);
        button->click();
        QCOMPARE(dialog->viewMode(), chosen);
        cancelButton(dialog)->click();
    });
    // A second dialog, of the other kind, has to open in the view chosen in the first, which shows
    // that the state is shared between the two kinds.
    auto save = makeDialog(Kind::Save);
    runDialog(*save, [&](QFileDialog *dialog) {
        QCOMPARE(dialog->viewMode(), chosen);
        cancelButton(dialog)->click();
    });
    QCOMPARE(readBytes(userSettings), before);
}

void TestFileDialogs::saveDialogShowsNoTypes()
{
    auto save = makeDialog(Kind::Save);
    runDialog(*save, [&](QFileDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), u"Save As"_s);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        // The list and its label still exist as parts of Qt's dialog, so the check is that they
        // are hidden, not that they are absent.
        QVERIFY(!typeList(dialog)->isVisible());
        QVERIFY(!dialog->findChild<QWidget *>(u"fileTypeLabel"_s)->isVisible());
        // Without a filter nothing is left out, README with no extension included.
        const QStringList allEntries{u"README"_s, u"a.txt"_s, u"b.log"_s, u"sub"_s};
        QTRY_COMPARE(listedNames(dialog), allEntries);
        cancelButton(dialog)->click();
    });
}

void TestFileDialogs::oneResizableDialogModalToTheApplication()
{
    QWidget other;
    auto *layout = new QVBoxLayout(&other);
    auto *button = new QPushButton(u"Elsewhere"_s, &other);
    layout->addWidget(button);
    other.show();
    other.activateWindow();
    // The other window must be active first, so that the later return to it can be told from its
    // never having had the focus.
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QSignalSpy clicks(button, &QPushButton::clicked);
    // The clicks go to the window, not the button, so the button's centre is converted to the
    // window's coordinates.
    const QPoint onButton = button->mapTo(&other, button->rect().center());

    auto save = makeDialog(Kind::Save);
    runDialog(*save, [&](QFileDialog *dialog) {
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QCOMPARE(QApplication::activeModalWidget(), dialog);
        // Sent to the native window handle, the click passes through Qt's handling of window
        // input, where modality holds it back. A click sent straight to the button would skip that
        // step.
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, onButton);
        QCOMPARE(clicks.size(), 0);

        QVERIFY(dialog->isSizeGripEnabled());
        // A window of fixed size has equal minimum and maximum sizes.
        QVERIFY(dialog->minimumSize() != dialog->maximumSize());
        auto *list = dialog->findChild<QListView *>(u"listView"_s);
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        cancelButton(dialog)->click();
    });
    QTRY_COMPARE(QApplication::activeWindow(), &other);
    // The same click at the same spot now counts, which proves that the zero above came from the
    // modal dialog and not from a wrong position.
    QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, onButton);
    QCOMPARE(clicks.size(), 1);
}

// Each row gives what is typed and the full name expected from it. For Open the name is only made
// absolute; for Save the default extension may be added as well.
void TestFileDialogs::confirmedName_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");

    const QString work = u"{dir}/work/"_s;
    QTest::newRow("open: existing file") << Kind::Open << u"a.txt"_s << work + u"a.txt"_s;
    // A file that does not exist is confirmed like any other, without a question; the next row
    // says the same of its folder.
    QTest::newRow("open: missing file") << Kind::Open << u"gone.txt"_s << work + u"gone.txt"_s;
    QTest::newRow("open: missing folder")
        << Kind::Open << u"nowhere/x.txt"_s << work + u"nowhere/x.txt"_s;
    QTest::newRow("open: no extension added") << Kind::Open << u"README"_s << work + u"README"_s;
    QTest::newRow("open: absolute path")
        << Kind::Open << u"{dir}/other/c.txt"_s << u"{dir}/other/c.txt"_s;
    QTest::newRow("open: parent folder")
        << Kind::Open << u"../other/c.txt"_s << u"{dir}/other/c.txt"_s;
    // A leading ~ stands for the home folder, so this is the one row whose result lies outside the
    // temporary folder.
    QTest::newRow("open: home") << Kind::Open << u"~/x.txt"_s << QDir::homePath() + u"/x.txt"_s;

    // The extension is added only when the last part of the path has no dot: "notes" becomes
    // "notes.txt", while "a.log" keeps the extension it has.
    QTest::newRow("save: no extension") << Kind::Save << u"notes"_s << work + u"notes.txt"_s;
    QTest::newRow("save: other extension") << Kind::Save << u"a.log"_s << work + u"a.log"_s;
    QTest::newRow("save: two extensions") << Kind::Save << u"x.tar.gz"_s << work + u"x.tar.gz"_s;
    // A dot at the end counts as an extension, an empty one, so a user can ask for a name without
    // .txt; a dot at the front counts too, as the next row shows.
    QTest::newRow("save: trailing dot") << Kind::Save << u"a."_s << work + u"a."_s;
    QTest::newRow("save: hidden file") << Kind::Save << u".hidden"_s << work + u".hidden"_s;
    // The dot in "my.notes" belongs to the folder; only "readme" is looked at, so .txt is added.
    QTest::newRow("save: dot in folder only")
        << Kind::Save << u"my.notes/readme"_s << work + u"my.notes/readme.txt"_s;
    QTest::newRow("save: existing file, no question")
        << Kind::Save << u"a.txt"_s << work + u"a.txt"_s;
    // That README exists makes no difference: the extension is added all the same, and the result
    // names another file.
    QTest::newRow("save: existing file without extension")
        << Kind::Save << u"README"_s << work + u"README.txt"_s;
    QTest::newRow("save: missing folder")
        << Kind::Save << u"nowhere/x"_s << work + u"nowhere/x.txt"_s;

    // Longer than the 259 characters that a fixed buffer would allow.
    const QString longName = QString(200, u'd') + u'/' + QString(200, u'e') + u"/f.txt"_s;
    // The typed part alone has 200 + 1 + 200 + 6 = 407 characters. It is split in two folders
    // because common file systems limit a single name to 255 bytes.
    QTest::newRow("save: long path") << Kind::Save << longName << work + longName;
}

void TestFileDialogs::confirmedName()
{
    QFETCH(Kind, kind);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);

    auto dialog = makeDialog(kind);
    // The name box starts on another file, as after an earlier choice.
    dialog->setFileName(path(u"work/b.log"_s));
    bool confirmed = false;
    // Watching for boxes around the whole run turns an unexpected question into a failed count;
    // unwatched, it would stay open and block the test.
    const auto boxes = boxesShownBy([&] {
        confirmed = runDialog(*dialog, [&](QFileDialog *shown) {
            typeName(shown, resolved(typed));
            QVERIFY(acceptButton(shown)->isEnabled());
            acceptButton(shown)->click();
        });
    });
    QVERIFY(confirmed);
    QCOMPARE(boxes.size(), 0);
    QCOMPARE(dialog->fileName(), resolved(chosen));
}

// Return in the name box has to do all that the Save button does, the added extension included.
void TestFileDialogs::returnConfirmsTypedName()
{
    auto save = makeDialog(Kind::Save);
    const bool confirmed = runDialog(*save, [&](QFileDialog *dialog) {
        typeName(dialog, u"letter"_s);
        QTest::keyClick(nameBox(dialog), Qt::Key_Return);
    });
    QVERIFY(confirmed);
    QCOMPARE(save->fileName(), path(u"work/letter.txt"_s));
}

void TestFileDialogs::typedFolderIsOpenedNotChosen()
{
    auto open = makeDialog(Kind::Open);
    const bool confirmed = runDialog(*open, [&](QFileDialog *dialog) {
        typeName(dialog, u"../other"_s);
        acceptButton(dialog)->click();
        // The first click opens the folder instead of ending the dialog, and the name box is
        // emptied for the next name. The c.txt typed then is looked up in the folder now shown,
        // not in the working folder.
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->directory().absolutePath(), path(u"other"_s));
        QCOMPARE(nameBox(dialog)->text(), QString());
        typeName(dialog, u"c.txt"_s);
        acceptButton(dialog)->click();
    });
    QVERIFY(confirmed);
    QCOMPARE(open->fileName(), path(u"other/c.txt"_s));
}

// Each row gives the name set beforehand, then the folder and the name it is split into when the
// dialog opens.
void TestFileDialogs::startingPlace_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    // What confirming at once gives; empty when there is nothing to confirm.
    QTest::addColumn<QString>("chosen");

    QTest::newRow("full path") << Kind::Open << u"{dir}/other/c.txt"_s << u"{dir}/other"_s
                               << u"c.txt"_s << u"{dir}/other/c.txt"_s;
    // A name without a folder belongs to the working folder, and the extension is added when it is
    // confirmed, not when it is shown.
    QTest::newRow("bare name") << Kind::Save << u"Untitled3"_s << u"{dir}/work"_s << u"Untitled3"_s
                               << u"{dir}/work/Untitled3.txt"_s;
    QTest::newRow("empty") << Kind::Open << QString() << u"{dir}/work"_s << QString() << QString();
    QTest::newRow("relative folder") << Kind::Save << u"sub/d.txt"_s << u"{dir}/work/sub"_s
                                     << u"d.txt"_s << u"{dir}/work/sub/d.txt"_s;
    // The dialog can show only a folder that exists, so it goes up to {dir}, and the missing part
    // stays in the name box as gone/deeper/x.txt. Joined again, the two give the name that was
    // set.
    QTest::newRow("missing folder") << Kind::Open << u"{dir}/gone/deeper/x.txt"_s << u"{dir}"_s
                                    << u"gone/deeper/x.txt"_s << u"{dir}/gone/deeper/x.txt"_s;
}

void TestFileDialogs::startingPlace()
{
    QFETCH(Kind, kind);
    QFETCH(QString, fileName);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, chosen);

    auto dialog = makeDialog(kind);
    dialog->setFileName(resolved(fileName));
    const bool confirmed = runDialog(*dialog, [&](QFileDialog *shown) {
        QCOMPARE(shown->directory().absolutePath(), resolved(folder));
        QCOMPARE(nameBox(shown)->text(), name);
        // An empty expected result marks the row with nothing to confirm, where the button must be
        // off and cancelling is the only way out.
        QCOMPARE(acceptButton(shown)->isEnabled(), !chosen.isEmpty());
        if (chosen.isEmpty())
            cancelButton(shown)->click();
        else
            acceptButton(shown)->click();
    });
    QCOMPARE(confirmed, !chosen.isEmpty());
    // After a cancel the name must be exactly what was set, not a version made absolute on the
    // way.
    QCOMPARE(dialog->fileName(), resolved(chosen.isEmpty() ? fileName : chosen));
}

void TestFileDialogs::filterIndexFollowsConfirmedType()
{
    auto open = makeDialog(Kind::Open);
    const bool confirmed = runDialog(*open, [&](QFileDialog *dialog) {
        // The folder is read before the type changes, so the longer list further down can only
        // come from the new type.
        QTRY_VERIFY(listedNames(dialog).contains(u"a.txt"_s));
        QComboBox *types = typeList(dialog);
        QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(types->currentText(), u"*.*"_s);
        // All files: also those without a dot in their names.
        const QStringList allEntries{u"README"_s, u"a.txt"_s, u"b.log"_s, u"sub"_s};
        QTRY_COMPARE(listedNames(dialog), allEntries);
        typeName(dialog, u"b.log"_s);
        acceptButton(dialog)->click();
    });
    QVERIFY(confirmed);
    // The second entry, index 1 in the list, is reported as 2.
    QCOMPARE(open->filterIndex(), 2);
    QCOMPARE(open->fileName(), path(u"work/b.log"_s));

    // The same object is run again: its full name is split into folder and name once more, and the
    // confirmed type is the one it opens on.
    const bool again = runDialog(*open, [&](QFileDialog *dialog) {
        QCOMPARE(typeList(dialog)->currentIndex(), 1);
        QCOMPARE(nameBox(dialog)->text(), u"b.log"_s);
        QCOMPARE(dialog->directory().absolutePath(), path(u"work"_s));
        cancelButton(dialog)->click();
    });
    QVERIFY(!again);
    QCOMPARE(open->filterIndex(), 2);
}

void TestFileDialogs::filterIndexOutsideListStartsOnFirstType_data()
{
    QTest::addColumn<int>("filterIndex");
    // With two types the valid values are 1 and 2, so 0 and 3 are the nearest ones outside on
    // either side.
    QTest::newRow("zero") << 0;
    QTest::newRow("past the end") << 3;
}

void TestFileDialogs::filterIndexOutsideListStartsOnFirstType()
{
    QFETCH(int, filterIndex);
    auto open = makeDialog(Kind::Open);
    open->setFilterIndex(filterIndex);
    const bool confirmed = runDialog(*open, [&](QFileDialog *dialog) {
        QCOMPARE(typeList(dialog)->currentText(), u"*.txt"_s);
        const QStringList textFiles{u"a.txt"_s, u"sub"_s};
        QTRY_COMPARE(listedNames(dialog), textFiles);
        cancelButton(dialog)->click();
    });
    QVERIFY(!confirmed);
    // Starting on the first type is a matter of display only; after a cancel the value is still
    // the one that was set, not corrected to 1.
    QCOMPARE(open->filterIndex(), filterIndex);
}

void TestFileDialogs::cancelKeepsFileNameAndType_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Esc") << true;
}

void TestFileDialogs::cancelKeepsFileNameAndType()
{
    QFETCH(bool, byEscape);
    auto open = makeDialog(Kind::Open);
    open->setFileName(path(u"other/c.txt"_s));
    // The dialog starts on the second type, and both type and name are then changed by the user,
    // so anything written back in spite of the cancel would show.
    open->setFilterIndex(2);
    const bool confirmed = runDialog(*open, [&](QFileDialog *dialog) {
        QCOMPARE(typeList(dialog)->currentIndex(), 1);
        QTest::keyClick(typeList(dialog), Qt::Key_Up);
        QCOMPARE(typeList(dialog)->currentIndex(), 0);
        typeName(dialog, u"elsewhere.txt"_s);
        if (byEscape)
            QTest::keyClick(nameBox(dialog), Qt::Key_Escape);
        else
            cancelButton(dialog)->click();
    });
    QVERIFY(!confirmed);
    QCOMPARE(open->fileName(), path(u"other/c.txt"_s));
    QCOMPARE(open->filterIndex(), 2);
}

void TestFileDialogs::escapeStaysInDialog()
{
    // The application offers the main menu every key a window leaves unclaimed; Esc is bound to
    // a command there, as Exit is in the program.
    TMenuBar bar;
    QMenu *menu = bar.addMenu(u"File"_s);
    QAction *exit = menu->addAction(u"Exit"_s);
    exit->setShortcut(Qt::Key_Escape);
    TMainMenu mainMenu(&bar);
    int exits = 0;
    // The counter stands in for the command, so a key press that slipped past the dialog would be
    // seen as an exit.
    mainMenu.setOnClick(exit, [&exits] { ++exits; });

    auto save = makeDialog(Kind::Save);
    save->setFileName(u"Untitled1"_s);
    const bool confirmed = runDialog(*save, [&](QFileDialog *dialog) {
        nameBox(dialog)->setFocus();
        // Sent to whatever has the focus, as a keyboard would do, so the key takes the normal way
        // up from the name box through the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    QVERIFY(!confirmed);
    QCOMPARE(exits, 0);
    QCOMPARE(save->fileName(), u"Untitled1"_s);
}

void TestFileDialogs::writeProtectedChoiceRefused_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");

    // The message names the file that would really be used: in the Save row "locked" is typed, and
    // the message says locked.txt, since the extension is added before the file is tested.
    const QString readOnly = u"{dir}/work/locked.txt is read-only.\nChoose another file."_s;
    const QString folder = u" is in a write-protected folder.\nChoose another folder."_s;
    QTest::newRow("open: read-only file") << Kind::Open << u"locked.txt"_s << readOnly;
    QTest::newRow("save: read-only file") << Kind::Save << u"locked"_s << readOnly;
    QTest::newRow("open: file in write-protected folder")
        << Kind::Open << u"../locked/inside.txt"_s << u"{dir}/locked/inside.txt"_s + folder;
    // The file does not exist yet, so it is the folder's permission that decides.
    QTest::newRow("save: new name in write-protected folder")
        << Kind::Save << u"../locked/new"_s << u"{dir}/locked/new.txt"_s + folder;
    // The name begins like an HTML heading; the message has to show those characters instead of
    // formatting by them.
    QTest::newRow("open: read-only file named like markup")
        << Kind::Open << u"<h1>locked.txt"_s
        << u"{dir}/work/<h1>locked.txt is read-only.\nChoose another file."_s;
}

void TestFileDialogs::writeProtectedChoiceRefused()
{
    QFETCH(Kind, kind);
    QFETCH(QString, typed);
    QFETCH(QString, message);

    // Both files are made for every row, which lets the rows differ only in what is typed.
    for (const QString &name : {u"work/locked.txt"_s, u"work/<h1>locked.txt"_s}) {
        writeFile(path(name));
        QVERIFY(QFile::setPermissions(path(name),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    QVERIFY(QDir(m_dir->path()).mkdir(u"locked"_s));
    writeFile(path(u"locked/inside.txt"_s));
    // The order matters: inside.txt has to be written before the folder loses its write
    // permission. Execute permission stays, since without it the files inside could not be
    // reached.
    QVERIFY(QFile::setPermissions(path(u"locked"_s), QFile::ReadOwner | QFile::ExeOwner));

    auto dialog = makeDialog(kind);
    dialog->setFileName(path(u"work/a.txt"_s));
    // Starts as true, so the test passes only if the run really came back with false.
    bool confirmed = true;
    const auto boxes = boxesShownBy([&] {
        confirmed = runDialog(*dialog, [&](QFileDialog *shown) {
            typeName(shown, typed);
            acceptButton(shown)->click();
            // A refused choice leaves the dialog open with the text as typed, without the added
            // extension, so the user can correct it; the test then has to cancel for itself.
            QVERIFY(shown->isVisible());
            QCOMPARE(nameBox(shown)->text(), typed);
            cancelButton(shown)->click();
        });
    });
    QVERIFY(!confirmed);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, dialog->title());
    QCOMPARE(boxes.first().text, resolved(message));
    // What appears must equal the plain text, character by character, which would fail if the <h1>
    // in a name were taken as markup.
    QCOMPARE(boxes.first().asShown, resolved(message));
    QCOMPARE(dialog->fileName(), path(u"work/a.txt"_s));
}

void TestFileDialogs::workingFolderNamedInTheCodePage_data()
{
    // The first two values of each row go into these columns; SCRIVLO_IN_LOCALE_OF_DATA_ROW() in
    // the test depends on them.
    addLocaleColumns();
    // The working folder, in the test's working folder, named by its bytes.
    QTest::addColumn<QByteArray>("workingFolder");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("shownName");
    // Typed at the end of the name box before the name is confirmed.
    QTest::addColumn<QString>("appended");
    QTest::addColumn<QString>("chosen");

    // The byte E9 is not valid UTF-8 here, so it is carried in the string as the lone surrogate
    // U+DCE9, which is DC00 + E9. The name box holds the folder alone, and the appended
    // "/notes.txt" completes the path.
    QTest::newRow("C.UTF-8: empty name in a Latin-1 folder")
        << "C.UTF-8"_ba << QByteArray() << "d\xE9p"_ba << Kind::Open << QString() << u"d\xDCE9p"_s
        << u"/notes.txt"_s << u"{dir}/work/d\xDCE9p/notes.txt"_s;
    QTest::newRow("C.UTF-8: bare name in a Latin-1 folder")
        << "C.UTF-8"_ba << QByteArray() << "d\xE9p"_ba << Kind::Save << u"Untitled3"_s
        << u"d\xDCE9p/Untitled3"_s << QString() << u"{dir}/work/d\xDCE9p/Untitled3.txt"_s;
    // In windows-1251 these five bytes read as Папка, so the name appears in ordinary letters, yet
    // the folder is still shown by its parent because the bytes are no UTF-8.
    QTest::newRow("ru_RU.CP1251: bare name in a Cyrillic folder")
        << "ru_RU.CP1251"_ba
        << "CP1251"_ba
        << "\xCF\xE0\xEF\xEA\xE0"_ba << Kind::Save << u"Untitled3"_s << u"Папка/Untitled3"_s
        << QString() << u"{dir}/work/Папка/Untitled3.txt"_s;
}

// A working folder that Qt's dialog cannot show, its name being no UTF-8, is shown by its parent,
// its own name in the name box before the name the dialog starts on.
void TestFileDialogs::workingFolderNamedInTheCodePage()
{
    QFETCH(QByteArray, workingFolder);
    QFETCH(Kind, kind);
    QFETCH(QString, start);
    QFETCH(QString, shownName);
    QFETCH(QString, appended);
    QFETCH(QString, chosen);

    SCRIVLO_IN_LOCALE_OF_DATA_ROW();
    const QByteArray work = QFile::encodeName(path(u"work/"_s));
    const FilesNamedByBytes files(work, {workingFolder + "/notes.txt"}, "text"_ba);
    QVERIFY(files.allMade());
    // Entered by its bytes, since a QString passed through Qt's own file functions could not carry
    // a name that is no UTF-8.
    QCOMPARE(chdir(QByteArray(work + workingFolder).constData()), 0);
    auto dialog = makeDialog(kind);
    dialog->setFileName(start);
    const bool confirmed = runDialog(*dialog, [&](QFileDialog *shown) {
        QCOMPARE(shown->directory().absolutePath(), path(u"work"_s));
        QCOMPARE(nameBox(shown)->text(), shownName);
        // The cursor goes to the end and any selection is dropped, so the appended text follows
        // the name instead of replacing it.
        QTest::keyClick(nameBox(shown), Qt::Key_End);
        QTest::keyClicks(nameBox(shown), appended);
        acceptButton(shown)->click();
    });
    // The working folder is changed back before the result is compared, and the expected name is
    // absolute, so the confirmed name must not depend on the folder any longer.
    QVERIFY(QDir::setCurrent(path(u"work"_s)));
    QVERIFY(confirmed);
    QCOMPARE(dialog->fileName(), resolved(chosen));
}

// The dialog's own question before it deletes a file names the file as it is.
void TestFileDialogs::questionsOfTheDialogShowNamesAsTheyAre()
{
    const QString name = u"<h1><font color=red>Fake big red.text"_s;
    writeFile(path(u"work/"_s + name));
    auto dialog = makeDialog(Kind::Save);
    const auto boxes = boxesShownBy([&] {
        runDialog(*dialog, [&](QFileDialog *shown) {
            auto *list = shown->findChild<QListView *>(u"listView"_s);
            QVERIFY(list);
            QTRY_VERIFY(listedNames(shown).contains(name));
            const QModelIndex root = list->rootIndex();
            // The row is found by its exact text and made current without a click, as the Delete
            // key acts on the selected entry.
            for (int row = 0; row < list->model()->rowCount(root); ++row) {
                const QModelIndex item = list->model()->index(row, 0, root);
                if (item.data().toString() == name)
                    list->setCurrentIndex(item);
            }
            list->setFocus();
            // Delete makes Qt's dialog ask before it removes the file. The watcher in
            // boxesShownBy() reads the question and answers it with Esc.
            QTest::keyClick(list, Qt::Key_Delete);
            cancelButton(shown)->click();
        });
    });
    QCOMPARE(boxes.size(), 1);
    // The question has to hold the whole name in single quotes, tags included; on failure the text
    // that was shown is printed.
    QVERIFY2(boxes.first().asShown.contains(u'\'' + name + u'\''),
             qPrintable(boxes.first().asShown));
    // Esc declines the question, so the file must still be there.
    QVERIFY(QFileInfo::exists(path(u"work/"_s + name)));
}

void TestFileDialogs::namesInTheCodePage_data()
{
    addLocaleColumns();
    QTest::addColumn<Kind>("kind");
    // Files made in the working folder, named by their bytes.
    QTest::addColumn<QList<QByteArray>>("onDisk");
    // The name the dialog starts on, then the folder it shows and the name in its box.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("shownFolder");
    QTest::addColumn<QString>("shownName");
    // What the user does: the row clicked, else the name typed, else the start confirmed.
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");

    const QByteArray utf8 = "C.UTF-8"_ba;
    const QByteArray cp1251 = "ru_RU.CP1251"_ba;
    const QByteArray latin1 = "caf\xE9.txt"_ba;
    const QByteArray cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2.txt"_ba;
    // Qt lists this one as П.txt, which in windows-1251 is the name of the other.
    const QByteArray readAsUtf8 = "\xD0\x9F.txt"_ba;
    // The same letter in two encodings: in windows-1251 CF is П, while D0 9F reads as the two
    // letters Рџ. In UTF-8 D0 9F is П. A file listed as П.txt can therefore have to come out as
    // Рџ.txt.
    const QByteArray readInCodePage = "\xCF.txt"_ba;
    QTest::newRow("C.UTF-8: starts on a Latin-1 name")
        << utf8 << QByteArray() << Kind::Save << QList<QByteArray>{latin1}
        << u"{dir}/work/caf\xDCE9.txt"_s << u"{dir}/work"_s << u"caf\xDCE9.txt"_s << QString()
        << QString() << u"{dir}/work/caf\xDCE9.txt"_s;
    // Qt's dialog cannot show the folder itself, so its parent is shown and the folder's name
    // moves to the name box, with E9 and F4 carried as U+DCE9 and U+DCF4.
    QTest::newRow("C.UTF-8: starts in a Latin-1 folder")
        << utf8 << QByteArray() << Kind::Open << QList<QByteArray>{"d\xE9p\xF4t/notes.txt"_ba}
        << u"{dir}/work/d\xDCE9p\xDCF4t/notes.txt"_s << u"{dir}/work"_s
        << u"d\xDCE9p\xDCF4t/notes.txt"_s << QString() << QString()
        << u"{dir}/work/d\xDCE9p\xDCF4t/notes.txt"_s;
    // Nothing is made on disk, yet the split and the result are those of the row before: they may
    // not depend on the folder being there.
    QTest::newRow("C.UTF-8: Latin-1 folder gone")
        << utf8 << QByteArray() << Kind::Save << QList<QByteArray>()
        << u"{dir}/work/d\xDCE9p\xDCF4t/notes.txt"_s << u"{dir}/work"_s
        << u"d\xDCE9p\xDCF4t/notes.txt"_s << QString() << QString()
        << u"{dir}/work/d\xDCE9p\xDCF4t/notes.txt"_s;
    QTest::newRow("ru_RU.CP1251: Cyrillic name typed")
        << cp1251 << "CP1251"_ba << Kind::Open << QList<QByteArray>{cyrillic} << QString()
        << u"{dir}/work"_s << QString() << QString() << u"Привет.txt"_s
        << u"{dir}/work/Привет.txt"_s;
    // The extension is added to a name in Cyrillic letters in the same way: Новый becomes
    // Новый.txt.
    QTest::newRow("ru_RU.CP1251: new Cyrillic name typed")
        << cp1251 << "CP1251"_ba << Kind::Save << QList<QByteArray>() << QString()
        << u"{dir}/work"_s << QString() << QString() << u"Новый"_s << u"{dir}/work/Новый.txt"_s;
    QTest::newRow("ru_RU.CP1251: starts on a Cyrillic name")
        << cp1251 << "CP1251"_ba << Kind::Save << QList<QByteArray>{cyrillic}
        << u"{dir}/work/Привет.txt"_s << u"{dir}/work"_s << u"Привет.txt"_s << QString()
        << QString() << u"{dir}/work/Привет.txt"_s;
    QTest::newRow("ru_RU.CP1251: starts in a Cyrillic folder")
        << cp1251 << "CP1251"_ba << Kind::Open
        << QList<QByteArray>{"\xCF\xE0\xEF\xEA\xE0/notes.txt"_ba} << u"{dir}/work/Папка/notes.txt"_s
        << u"{dir}/work"_s << u"Папка/notes.txt"_s << QString() << QString()
        << u"{dir}/work/Папка/notes.txt"_s;
    // Names in UTF-8 are the ones Qt's dialog lists, and names of folders it can show.
    QTest::newRow("ru_RU.CP1251: UTF-8 name picked")
        << cp1251 << "CP1251"_ba << Kind::Open << QList<QByteArray>{readAsUtf8} << QString()
        << u"{dir}/work"_s << QString() << u"П.txt"_s << QString() << u"{dir}/work/Рџ.txt"_s;
    // Clicking the row means the file Qt lists, the one with the bytes D0 9F, even though another
    // file bears the name П.txt in the code page.
    QTest::newRow("ru_RU.CP1251: UTF-8 name picked beside the name it reads as")
        << cp1251 << "CP1251"_ba << Kind::Open << QList<QByteArray>{readAsUtf8, readInCodePage}
        << QString() << u"{dir}/work"_s << QString() << u"П.txt"_s << QString()
        << u"{dir}/work/Рџ.txt"_s;
    // Typing the same letters means the other file: a name typed is first read in the code page,
    // and there a file П.txt exists.
    QTest::newRow("ru_RU.CP1251: name typed beside a UTF-8 name listed alike")
        << cp1251 << "CP1251"_ba << Kind::Open << QList<QByteArray>{readAsUtf8, readInCodePage}
        << QString() << u"{dir}/work"_s << QString() << QString() << u"П.txt"_s
        << u"{dir}/work/П.txt"_s;
    // Here no file is called П.txt in the code page, so the typed name is taken as the listed one,
    // and the result is Рџ.txt.
    QTest::newRow("ru_RU.CP1251: UTF-8 name typed as listed")
        << cp1251 << "CP1251"_ba << Kind::Open << QList<QByteArray>{readAsUtf8} << QString()
        << u"{dir}/work"_s << QString() << QString() << u"П.txt"_s << u"{dir}/work/Рџ.txt"_s;
    // This folder's name is valid UTF-8, so the dialog can open it and shows it as П, while the
    // name set and the name returned both spell it Рџ.
    QTest::newRow("ru_RU.CP1251: starts in a UTF-8 folder")
        << cp1251 << "CP1251"_ba << Kind::Save << QList<QByteArray>{"\xD0\x9F/notes.txt"_ba}
        << u"{dir}/work/Рџ/notes.txt"_s << u"{dir}/work/П"_s << u"notes.txt"_s << QString()
        << QString() << u"{dir}/work/Рџ/notes.txt"_s;
}

// A file's name is read in the locale's code page wherever the dialog shows it or takes it; the
// folder shown is one that Qt's dialog can list.
void TestFileDialogs::namesInTheCodePage()
{
    QFETCH(Kind, kind);
    QFETCH(QList<QByteArray>, onDisk);
    QFETCH(QString, start);
    QFETCH(QString, shownFolder);
    QFETCH(QString, shownName);
    QFETCH(QString, picked);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);

    SCRIVLO_IN_LOCALE_OF_DATA_ROW();
    // The files are made from raw bytes, so that what lies on disk does not depend on how Qt would
    // encode a name.
    const FilesNamedByBytes files(QFile::encodeName(path(u"work/"_s)), onDisk, "text"_ba);
    QVERIFY(files.allMade());
    auto dialog = makeDialog(kind);
    dialog->setFileName(resolved(start));
    const bool confirmed = runDialog(*dialog, [&](QFileDialog *shown) {
        QCOMPARE(shown->directory().absolutePath(), resolved(shownFolder));
        QCOMPARE(nameBox(shown)->text(), shownName);
        // A row fills at most one of the two; with both empty, the name the dialog started on is
        // confirmed untouched.
        if (!picked.isEmpty())
            pickListed(shown, picked);
        else if (!typed.isEmpty())
            typeName(shown, typed);
        acceptButton(shown)->click();
    });
    QVERIFY(confirmed);
    QCOMPARE(dialog->fileName(), resolved(chosen));
}

void TestFileDialogs::partsNamedOtherwise_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStringList>("renamed");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");

    // The parts under the object names that Qt uses; each row below takes some of them away, and
    // the last two take all.
    const QStringList all{u"fileNameEdit"_s, u"fileTypeCombo"_s, u"fileTypeLabel"_s,
                          u"buttonBox"_s};
    QTest::newRow("open: name box")
        << Kind::Open << QStringList{u"fileNameEdit"_s} << u"a.txt"_s << u"work/a.txt"_s;
    QTest::newRow("open: list of types")
        << Kind::Open << QStringList{u"fileTypeCombo"_s, u"fileTypeLabel"_s} << u"a.txt"_s
        << u"work/a.txt"_s;
    QTest::newRow("open: buttons")
        << Kind::Open << QStringList{u"buttonBox"_s} << u"a.txt"_s << u"work/a.txt"_s;
    // With all the parts renamed, a relative path must still be resolved against the working
    // folder.
    QTest::newRow("open: all of them")
        << Kind::Open << all << u"../other/c.txt"_s << u"other/c.txt"_s;
    QTest::newRow("save: all of them") << Kind::Save << all << u"notes"_s << u"work/notes.txt"_s;
}

// A dialog whose parts Qt names otherwise starts on the name and type given, and the name typed
// into it is confirmed with Return as ever.
void TestFileDialogs::partsNamedOtherwise()
{
    QFETCH(Kind, kind);
    QFETCH(QStringList, renamed);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);

    // Has to exist before the dialog's parts are created, because it catches their names as they
    // are set; it lives to the end of the test.
    const PartRenamer renamer(renamed);
    auto dialog = makeDialog(kind);
    dialog->setFileName(path(u"work/b.log"_s));
    // Set for Save as well, where no types are offered; the value must come through the run
    // unchanged in both kinds.
    dialog->setFilterIndex(2);
    const bool confirmed = runDialog(*dialog, [&](QFileDialog *shown) {
        // The box is found by its focus, since its name may be another one now. This also demands
        // that the dialog put the focus there by itself.
        QTRY_VERIFY(qobject_cast<QLineEdit *>(shown->focusWidget()));
        auto *box = qobject_cast<QLineEdit *>(shown->focusWidget());
        QCOMPARE(box->text(), u"b.log"_s);
        // Selecting all lets the first key replace b.log; the names typed here are plain ASCII, so
        // keyClicks() is enough.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, typed);
        // Return is used because the button box may be renamed too, and acceptButton() could not
        // find it then.
        QTest::keyClick(box, Qt::Key_Return);
    });
    QVERIFY(confirmed);
    QCOMPARE(dialog->fileName(), path(chosen));
    QCOMPARE(dialog->filterIndex(), 2);
}

SCRIVLO_TEST_MAIN(TestFileDialogs)

#include "tst_filedialogs.moc"
