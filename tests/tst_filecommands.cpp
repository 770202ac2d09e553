/*
 * Drives the main window's New, Open and Save commands, and the opening of files named at the
 * start, against real files in a temporary folder. A fresh form is made for each test with that
 * folder as the working folder; tests of the start delete it and create another once their files
 * are laid out. A file dialog holds up the command that opened it, so its answer is arranged with
 * answerFileDialog before the command runs. Error boxes are gathered by errorsShownBy, and
 * ProgressWatch records the progress bar while a load holds the event loop.
 */
#include "EditFrm.h"
#include "MainFrm.h"
#include "TAction.h"
#include "TFileDialogs.h"
#include "TMemo.h"
#include "TStatusBar.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>

#include <sys/file.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

// A file that cannot be opened gives a marker instead of empty bytes, so a comparison can tell a
// missing file from an empty one.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed check in here returns from this helper alone; the failure is recorded, but the calling
// test runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Answers the next file dialog as a user would: types a name (or keeps the one shown) and
// presses Return, or presses Esc when no answer is given. Reports what the dialog showed.
struct DialogSeen {
    QString title;
    QString folder;
    QString name;
};

// Must be called before the command that opens the dialog, which does not return until the dialog
// is closed. No value presses Esc, an empty string accepts the name shown, and other text replaces
// it. The answer is captured by value because it is used after this function has returned; seen is
// a bare pointer and must still be valid then.
void answerFileDialog(std::optional<QString> typed, DialogSeen *seen = nullptr)
{
    whenModalShown([typed, seen](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        // This is the object name of the name box in Qt's own widget dialog. A native dialog has
        // no such child, so the check below would fail with one.
        auto *nameBox = dialog->findChild<QLineEdit *>(u"fileNameEdit"_qs);
        QVERIFY(nameBox);
        if (seen)
            *seen = {dialog->windowTitle(), dialog->directory().absolutePath(), nameBox->text()};
        if (!typed) {
            QTest::keyClick(nameBox, Qt::Key_Escape);
            return;
        }
        if (!typed->isEmpty()) {
            nameBox->selectAll();
            QTest::keyClicks(nameBox, *typed);
        }
        QTest::keyClick(nameBox, Qt::Key_Return);
    });
}

// Another program holding a file open for writing, with an exclusive lock.
class LockHolder {
public:
    explicit LockHolder(const QString &path)
    {
        m_process.start(u"flock"_qs, {u"-x"_qs, path, u"sleep"_qs, u"60"_qs});
        m_process.waitForStarted();
        const QByteArray name = QFile::encodeName(path);
        // A started process need not hold its lock yet. The probe asks for a shared lock without
        // waiting: while it is granted the file is still free and the wait goes on, and a refusal
        // shows that the exclusive lock is in place. Closing the descriptor gives the probe's own
        // lock back, so it does not stand in the other program's way.
        QTRY_VERIFY([&] {
            const int fd = ::open(name.constData(), O_RDONLY);
            const bool free = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) == 0;
            if (fd >= 0)
                ::close(fd);
            return !free;
        }());
    }
    ~LockHolder()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

// Each time a progress bar is drawn during a load: its value, in which window, and the text its
// document window's editor held then.
struct ProgressDrawn {
    int value;
    QWidget *window;
    QString text;
};

// Filters the events of the whole application, so it sees a bar that is created and destroyed
// within a single load, which a test could not look up before or after.
class ProgressWatch : public QObject {
public:
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    ProgressWatch(const ProgressWatch &) = delete;
    ProgressWatch &operator=(const ProgressWatch &) = delete;

    QList<ProgressDrawn> drawn;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *bar = qobject_cast<QProgressBar *>(watched);
        if (bar && event->type() == QEvent::Paint) {
            // The bar is expected two levels below its document window. Anywhere else the cast
            // gives null, and the test that compares the window then fails.
            auto *window = qobject_cast<TEditForm *>(bar->parentWidget()->parentWidget());
            drawn.append({bar->value(), window, window ? window->memText->text() : QString()});
        }
        // The event is only watched; returning true would keep the bar from being painted.
        return false;
    }
};

// A file of lines that takes several reads to come in.
QByteArray largeText()
{
    // Whole lines of 24 bytes are added until 20 MiB = 20971520 bytes are reached: 873814 lines,
    // or 20971536 bytes. The overshoot is less than one line, so the reserved space is enough.
    constexpr qsizetype size = 20 * 1024 * 1024;
    const QByteArray line = "a line of a large file\r\n";
    QByteArray text;
    text.reserve(size + line.size());
    while (text.size() < size)
        text += line;
    return text;
}

// What a test raises from a load's progress, as a user giving up would.
struct GivenUp {};

} // namespace

// Holds one test per case, each with its own folder and form from init. A slot ending in _data
// runs before init, so its rows cannot know the temporary folder's path.
class TestFileCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startUpLoadsUntitled1FromTheWorkingFolder();
    void startFilesOpenEachInAWindowOfItsOwn();
    void startFilesAreReadOnceTheWindowIsOnScreen();
    void startFilesAreNamedByTheirFullPath_data();
    void startFilesAreNamedByTheirFullPath();
    void startFilesThatAreNoPlainFileCannotBeOpened_data();
    void startFilesThatAreNoPlainFileCannotBeOpened();
    void newNamesByTheNumberOfWindowsAndLoadsAFileOfThatName();
    void newWithAFolderOfThatNameLoadsNothing();
    void newWithAFileThatCannotBeOpenedKeepsTheWindow();
    void openReplacesTheActiveDocument();
    void openCancelledChangesNothing();
    void openOfAMissingFileFailsAndKeepsTheDocument();
    void openAndSaveWithoutADocumentWindow();
    void slowLoadShowsItsProgressUntilTheTextIsIn_data();
    void slowLoadShowsItsProgressUntilTheTextIsIn();
    void loadGivenUpTakesItsProgressAwayAndKeepsTheText();
    void editButtonsStayGreyBehindAFileDialog();
    void saveAsOfANewDocumentWritesTxtInTheFolderShown();
    void saveAsCancelledKeepsTheName();
    void saveAsReplacesAnExistingFileWithoutAQuestion();
    void saveAsWhereNoFileCanBeMadeFails_data();
    void saveAsWhereNoFileCanBeMadeFails();
    void statusLineWidths_data();
    void statusLineWidths();

private:
    TEditForm *active() const { return form->activeEditForm(); }
    // Shows the main window as the program does and waits until the files named at the start
    // have their windows.
    [[nodiscard]] bool showUntilStartFilesOpen(int count) const
    {
        form->show();
        // Waiting runs the event loop, which the opening of these files depends on. A false result
        // means the count was not reached within the time limit.
        return QTest::qWaitFor([this, count] { return form->mdiChildCount() == count; });
    }
    QString panelText(int panel) const
    {
        // The panels are brought up to date by the timer's tick, so one is made by hand instead of
        // waiting for it.
        form->Timer1Timer(nullptr);
        return form->StatusBar1->Panels[panel]->text();
    }

    std::unique_ptr<QTemporaryDir> folder;
    QString previousFolder;
    // Owned by the test and deleted in cleanup. A test that deletes it early must store a new form
    // here at once, or cleanup would delete it a second time.
    TMainForm *form = nullptr;
};

void TestFileCommands::init()
{
    folder = std::make_unique<QTemporaryDir>();
    previousFolder = QDir::currentPath();
    // The working folder is changed before the form exists, because a form without start files
    // loads Untitled1 from it while being created.
    QDir::setCurrent(folder->path());
    form = TApplication::instance()->createForm<TMainForm>();
    form->resize(480, 381);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    // Keys are sent to the focused widget, so no test may begin before the editor has the focus.
    QTRY_VERIFY(active()->memText->hasFocus());
}

void TestFileCommands::cleanup()
{
    // The form goes first, while its folder is still there. The working folder is then moved back
    // before the temporary one is removed.
    delete form;
    QDir::setCurrent(previousFolder);
    folder.reset();
}

void TestFileCommands::startUpLoadsUntitled1FromTheWorkingFolder()
{
    writeFile(folder->filePath(u"Untitled1"_qs), "kept\r\nfrom before");
    delete form;
    // The form from init was created before the file was written, so only a new one can find it.
    // No events are run before the checks: the text must be in when createForm returns.
    form = TApplication::instance()->createForm<TMainForm>();
    QCOMPARE(form->mdiChildCount(), 1);
    QCOMPARE(active()->caption(), u"Untitled1"_qs);
    QCOMPARE(active()->memText->text(), u"kept\nfrom before"_qs);
}

void TestFileCommands::startFilesOpenEachInAWindowOfItsOwn()
{
    writeFile(folder->filePath(u"first.txt"_qs), "one\r\ntwo");
    QVERIFY(QDir(folder->path()).mkdir(u"sub"_qs));
    const QString second = folder->filePath(u"sub/second.txt"_qs);
    writeFile(second, "2");
    const QString held = folder->filePath(u"held.txt"_qs);
    writeFile(held, "held elsewhere");
    writeFile(folder->filePath(u"last.txt"_qs), "last");
    // Were a new document made as well, it would hold this.
    writeFile(folder->filePath(u"Untitled1"_qs), "not asked for");
    // Held before the new form is created, so the third file is locked when its turn comes.
    LockHolder other(held);
    const QString here = QDir::currentPath() + u'/';

    delete form;
    const auto errors = errorsShownBy([&] {
        form = TApplication::instance()->createForm<TMainForm>(QStringList{
            u"first.txt"_qs, second, u"held.txt"_qs, u"missing.txt"_qs, u"last.txt"_qs});
        QVERIFY(showUntilStartFilesOpen(5));
    });
    // Only the locked file is reported. The missing one opens an empty window under its name
    // without an error, and neither of them keeps last.txt from opening.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().text, u"Cannot open file "_qs + here + u"held.txt.");
    QStringList captions;
    QStringList texts;
    for (int i = 0; i < form->mdiChildCount(); ++i) {
        auto *child = qobject_cast<TEditForm *>(form->mdiChild(i));
        captions.append(child->caption());
        texts.append(child->memText->text());
    }
    QCOMPARE(captions, (QStringList{here + u"first.txt", second, here + u"held.txt",
                                    here + u"missing.txt", here + u"last.txt"}));
    QCOMPARE(texts, (QStringList{u"one\ntwo"_qs, u"2"_qs, QString(), QString(), u"last"_qs}));
    // The offscreen platform has no window manager to give the focus back once the box is gone.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QCOMPARE(active(), form->mdiChild(4));
    // Files named at the start leave the Open dialog's name empty, and with it the file panel of
    // the status line.
    QCOMPARE(form->OpenDialog->fileName(), QString());
    QCOMPARE(panelText(0), QString());
}

// A file named at the start is read once the main window is on screen, so that a large one
// is read with the window there to show for it.
void TestFileCommands::startFilesAreReadOnceTheWindowIsOnScreen()
{
    writeFile(folder->filePath(u"first.txt"_qs), "one");
    delete form;
    form = TApplication::instance()->createForm<TMainForm>(QStringList{u"first.txt"_qs});
    // Gives a load that was merely posted the chance to run. The form has not been shown, so there
    // must still be no window.
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    QCOMPARE(form->mdiChildCount(), 0);
    QVERIFY(showUntilStartFilesOpen(1));
    QCOMPARE(form->mdiChildCount(), 1);
    QCOMPARE(active()->memText->text(), u"one"_qs);
}

void TestFileCommands::startFilesAreNamedByTheirFullPath_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    // link leads to sub/deeper, so link/.. is sub.
    QTest::newRow("relative") << u"notes.txt"_qs << u"notes.txt"_qs << u"top"_qs;
    QTest::newRow("absolute") << u"<here>/sub/notes.txt"_qs << u"sub/notes.txt"_qs << u"in sub"_qs;
    QTest::newRow("dot steps and doubled slashes")
        << u"./sub//./notes.txt"_qs << u"sub/notes.txt"_qs << u"in sub"_qs;
    // The parent step must stay in the name. Shortened as text, link/../notes.txt would become
    // notes.txt and load "top"; followed on the disk, it leads through sub/deeper to sub and loads
    // "in sub".
    QTest::newRow("parent step after a link")
        << u"link/../notes.txt"_qs << u"link/../notes.txt"_qs << u"in sub"_qs;
}

void TestFileCommands::startFilesAreNamedByTheirFullPath()
{
    QFETCH(QString, argument);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QVERIFY(QDir(folder->path()).mkpath(u"sub/deeper"_qs));
    QVERIFY(QFile::link(u"sub/deeper"_qs, folder->filePath(u"link"_qs)));
    writeFile(folder->filePath(u"notes.txt"_qs), "top");
    writeFile(folder->filePath(u"sub/notes.txt"_qs), "in sub");
    const QString here = QDir::currentPath();

    delete form;
    // The placeholder is filled in only here, as the folder did not exist when the rows were made.
    form = TApplication::instance()->createForm<TMainForm>(
        QStringList{argument.replace(u"<here>"_qs, here)});
    QVERIFY(showUntilStartFilesOpen(1));
    QCOMPARE(form->mdiChildCount(), 1);
    QCOMPARE(active()->caption(), here + u'/' + caption);
    QCOMPARE(active()->memText->text(), text);
}

void TestFileCommands::startFilesThatAreNoPlainFileCannotBeOpened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << u"fifo"_qs;
    QTest::newRow("pipe of a process substitution") << u"pipe"_qs;
    QTest::newRow("device") << u"device"_qs;
    QTest::newRow("socket") << u"socket"_qs;
    QTest::newRow("folder") << u"folder"_qs;
}

// Each opens its window with the name given, empty, after the error Open gives; what follows
// still opens.
void TestFileCommands::startFilesThatAreNoPlainFileCannotBeOpened()
{
    QFETCH(QString, kind);
    const QString here = QDir::currentPath() + u'/';
    QString path = here + kind;
    // Stays at -1 for the other kinds, which the closing loop skips.
    int pipeEnds[2] = {-1, -1};
    if (kind == u"fifo") {
        // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == u"pipe") {
        QCOMPARE(pipe(pipeEnds), 0);
        // Two bytes wait in the pipe, so a load that read it would show text in the window. The
        // write end also stays open, so reading to the end would never finish.
        QVERIFY(write(pipeEnds[1], "x\n", 2) == 2);
        path = u"/dev/fd/"_qs + QString::number(pipeEnds[0]);
    } else if (kind == u"device") {
        path = u"/dev/null"_qs;
    } else if (kind == u"socket") {
        // By its name in the working folder: a socket's address holds few bytes.
        QVERIFY(makeSocketFile(kind));
    } else {
        QVERIFY(QDir(folder->path()).mkdir(kind));
    }
    writeFile(folder->filePath(u"after.txt"_qs), "after");

    delete form;
    const auto errors = errorsShownBy([&] {
        form = TApplication::instance()->createForm<TMainForm>(QStringList{path, u"after.txt"_qs});
        QVERIFY(showUntilStartFilesOpen(2));
    });
    // The ends are closed only after the form has tried the path, since /dev/fd names a descriptor
    // that must still be open.
    for (const int fd : pipeEnds)
        if (fd >= 0)
            ::close(fd);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().text, u"Cannot open file "_qs + path + u'.');
    QCOMPARE(form->mdiChildCount(), 2);
    auto *named = qobject_cast<TEditForm *>(form->mdiChild(0));
    QCOMPARE(named->caption(), path);
    QCOMPARE(named->memText->text(), QString());
    QCOMPARE(qobject_cast<TEditForm *>(form->mdiChild(1))->memText->text(), u"after"_qs);
}

void TestFileCommands::newNamesByTheNumberOfWindowsAndLoadsAFileOfThatName()
{
    writeFile(folder->filePath(u"Untitled2"_qs), "first\r\nsecond");
    // One window is open already, so the new one is number 2 and picks up the file of that name.
    QTest::keyClick(focused(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(active()->caption(), u"Untitled2"_qs);
    QCOMPARE(active()->memText->text(), u"first\nsecond"_qs);
    QVERIFY(!active()->memText->modified());
}

void TestFileCommands::newWithAFolderOfThatNameLoadsNothing()
{
    QVERIFY(QDir(folder->path()).mkdir(u"Untitled2"_qs));
    // A folder of that name counts as no file at all, in contrast to the locked file in the next
    // test, which gives an error.
    const auto errors = errorsShownBy([&] { form->actnNewExecute(nullptr); });
    QVERIFY(errors.isEmpty());
    QCOMPARE(active()->caption(), u"Untitled2"_qs);
    QCOMPARE(active()->memText->text(), QString());
}

void TestFileCommands::newWithAFileThatCannotBeOpenedKeepsTheWindow()
{
    const QString path = folder->filePath(u"Untitled2"_qs);
    writeFile(path, "held elsewhere");
    LockHolder other(path);
    const auto errors =
        errorsShownBy([&] { TApplication::guard([&] { form->actnNewExecute(nullptr); }); });
    QCOMPARE(errors.size(), 1);
    // New loads by the bare name, so the message has no folder in it, unlike the messages for
    // files named at the start.
    QCOMPARE(errors.first().text, u"Cannot open file Untitled2."_qs);
    QCOMPARE(form->mdiChildCount(), 2);
    QCOMPARE(active()->caption(), u"Untitled2"_qs);
    QCOMPARE(active()->memText->text(), QString());
}

void TestFileCommands::openReplacesTheActiveDocument()
{
    const QString path = folder->filePath(u"notes.txt"_qs);
    writeFile(path, "line one\r\nline two\r\n");
    QTest::keyClicks(focused(), u"unsaved"_qs);
    DialogSeen seen;
    // Arranged before the keys are sent: Ctrl+O does not return until the dialog has been
    // answered. Only this one dialog is answered, as the unsaved text is replaced without a
    // question.
    answerFileDialog(path, &seen);
    QTest::keyClick(focused(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(seen.title, u"Open a text file"_qs);
    QCOMPARE(seen.folder, QDir::currentPath());
    QCOMPARE(seen.name, QString());
    QCOMPARE(form->mdiChildCount(), 1);
    QCOMPARE(active()->caption(), path);
    QCOMPARE(active()->memText->text(), u"line one\nline two\n"_qs);
    QCOMPARE(panelText(0), path);

    // The next Open starts on the file last chosen.
    answerFileDialog(std::nullopt, &seen);
    form->actnOpenExecute(nullptr);
    QCOMPARE(seen.folder, folder->path());
    QCOMPARE(seen.name, u"notes.txt"_qs);
}

void TestFileCommands::openCancelledChangesNothing()
{
    QTest::keyClicks(focused(), u"kept"_qs);
    answerFileDialog(std::nullopt);
    form->actnOpenExecute(nullptr);
    QCOMPARE(active()->memText->text(), u"kept"_qs);
    QCOMPARE(active()->caption(), u"Untitled1"_qs);
    QCOMPARE(form->OpenDialog->fileName(), QString());
    QCOMPARE(panelText(0), QString());
}

void TestFileCommands::openOfAMissingFileFailsAndKeepsTheDocument()
{
    QTest::keyClicks(focused(), u"kept"_qs);
    const QString missing = folder->filePath(u"no such file.txt"_qs);
    answerFileDialog(u"no such file.txt"_qs);
    const auto errors =
        errorsShownBy([&] { TApplication::guard([&] { form->actnOpenExecute(nullptr); }); });
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().text, u"Cannot open file "_qs + missing + u'.');
    // The busy cursor must be taken back on the way out of a failed load too.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(active()->memText->text(), u"kept"_qs);
    QCOMPARE(active()->caption(), u"Untitled1"_qs);
    // The dialog has accepted the name before the load fails, so the panel shows the missing file
    // while the window keeps its own name and text.
    QCOMPARE(panelText(0), missing);
}

void TestFileCommands::slowLoadShowsItsProgressUntilTheTextIsIn_data()
{
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<qint64>("loadTookMs");
    QTest::addColumn<bool>("shown");

    // The load time comes from the row and not from the machine, which keeps the outcome the same
    // on fast and slow ones. The limit for showing a bar lies between the 400 and 600 ms used
    // here.
    QTest::newRow("Open, slow") << false << qint64(600) << true;
    QTest::newRow("Open, quick") << false << qint64(400) << false;
    QTest::newRow("named at the start, slow") << true << qint64(600) << true;
}

// The load holds the event loop: the bar is drawn as it moves, in the window the file comes into,
// before the text is in, and goes once it is.
void TestFileCommands::slowLoadShowsItsProgressUntilTheTextIsIn()
{
    QFETCH(bool, atStart);
    QFETCH(qint64, loadTookMs);
    QFETCH(bool, shown);

    const QString path = folder->filePath(u"large.txt"_qs);
    const QByteArray content = largeText();
    writeFile(path, content);
    ProgressWatch watch;
    if (atStart) {
        delete form;
        form = TApplication::instance()->createForm<TMainForm>(QStringList{path});
        form->resize(480, 381);
        // Can still be set after the form is created, because start files are read only once it is
        // shown.
        form->setLoadClock([loadTookMs] { return loadTookMs; });
        QVERIFY(showUntilStartFilesOpen(1));
    } else {
        form->setLoadClock([loadTookMs] { return loadTookMs; });
        QTest::keyClicks(focused(), u"before"_qs);
        answerFileDialog(path);
        form->actnOpenExecute(nullptr);
    }
    const QString before = atStart ? QString() : u"before"_qs;

    QCOMPARE(active()->memText->text(), QString::fromLatin1(content).replace(u"\r\n"_qs, u"\n"_qs));
    QCOMPARE(active()->findChild<QProgressBar *>(), nullptr);
    QCOMPARE(!watch.drawn.isEmpty(), shown);
    QList<int> values;
    for (const ProgressDrawn &drawn : std::as_const(watch.drawn)) {
        QCOMPARE(drawn.window, active());
        QCOMPARE(drawn.text, before);
        values.append(drawn.value);
    }
    // The bar may be drawn twice at one value but must never step back, and a bar that was shown
    // has to reach 100. The last value is asked for only then, since the list is empty in the
    // quick row.
    QVERIFY(std::is_sorted(values.cbegin(), values.cend()));
    if (shown)
        QCOMPARE(values.last(), 100);
}

void TestFileCommands::loadGivenUpTakesItsProgressAwayAndKeepsTheText()
{
    const QString path = folder->filePath(u"large.txt"_qs);
    writeFile(path, largeText());
    QTest::keyClicks(focused(), u"kept"_qs);
    ProgressWatch watch;
    {
        // A clock fixed at 600 ms makes the load count as slow from its first report. The inner
        // block destroys the bar before the checks below look for one.
        LoadProgressBar bar(active()->widget(), [] { return qint64(600); });
        const LoadProgress shown = bar.progress();
        // The first report is passed on to the bar and then ends the load by throwing, so exactly
        // one drawing is expected. The old text survives because the editor gets the new text only
        // after the whole file has been read.
        const LoadProgress giveUp = [&shown](qint64 read, qint64 total) {
            shown(read, total);
            throw GivenUp();
        };
        QVERIFY_THROWS_EXCEPTION(GivenUp, LoadTextFile(*active()->memText, path, giveUp));
    }
    QCOMPARE(watch.drawn.size(), 1);
    QCOMPARE(active()->findChild<QProgressBar *>(), nullptr);
    QCOMPARE(active()->memText->text(), u"kept"_qs);
}

void TestFileCommands::openAndSaveWithoutADocumentWindow()
{
    const QString path = folder->filePath(u"a.txt"_qs);
    writeFile(path, "a");
    // The pointer turns null when the form is destroyed. That can come later than close(), so the
    // test waits for it.
    QPointer<TMdiChildForm> only = form->mdiChild(0);
    only->close();
    QTRY_VERIFY(only.isNull());

    answerFileDialog(path);
    form->actnOpenExecute(nullptr);
    QCOMPARE(form->OpenDialog->fileName(), path);
    QCOMPARE(form->mdiChildCount(), 0);
    QCOMPARE(panelText(0), path);

    DialogSeen seen;
    answerFileDialog(u"b"_qs, &seen);
    form->actnSaveExecute(nullptr);
    QCOMPARE(seen.title, u"Save As"_qs);
    QCOMPARE(seen.name, QString());
    // With no document there is nothing to write: the name is accepted, but the b.txt it would
    // stand for is not made.
    QVERIFY(!QFile::exists(folder->filePath(u"b.txt"_qs)));
    QCOMPARE(form->mdiChildCount(), 0);
}

void TestFileCommands::editButtonsStayGreyBehindAFileDialog()
{
    QPointer<TMdiChildForm> only = form->mdiChild(0);
    only->close();
    QTRY_VERIFY(only.isNull());
    // Text on the clipboard here, and a selection in the name box further down, give Paste, Cut
    // and Copy something to work on. They are then grey only because no editor of the program has
    // the focus.
    QGuiApplication::clipboard()->setText(u"on the clipboard"_qs);
    bool checked = false;
    whenModalShown([&](QWidget *modal) {
        auto *nameBox = modal->findChild<QLineEdit *>(u"fileNameEdit"_qs);
        QVERIFY(nameBox);
        // The offscreen platform leaves the main window active; a window system would not.
        QApplication::setActiveWindow(modal);
        QCOMPARE(QApplication::activeWindow(), modal);
        QTest::keyClicks(nameBox, u"typed"_qs);
        nameBox->selectAll();
        // The dialog's name box is no editor of the program's: the edit commands have none.
        waitForIdleRefresh();
        QVERIFY(!form->actnCut->isEnabled());
        QVERIFY(!form->actnCopy->isEnabled());
        QVERIFY(!form->actnPaste->isEnabled());
        checked = true;
        QTest::keyClick(nameBox, Qt::Key_Escape);
    });
    form->actnSaveExecute(nullptr);
    // A failed check inside the lambda leaves only the lambda, and one that never ran would fail
    // nothing. The flag proves that the checks were reached and passed.
    QVERIFY(checked);
}

void TestFileCommands::saveAsOfANewDocumentWritesTxtInTheFolderShown()
{
    QTest::keyClicks(focused(), u"a"_qs);
    QTest::keyClick(focused(), Qt::Key_Return);
    QTest::keyClicks(focused(), u"b"_qs);
    DialogSeen seen;
    // An empty string, unlike no value, accepts the name shown. Untitled1 has no suffix and so is
    // saved as Untitled1.txt.
    answerFileDialog(QString(), &seen);
    QTest::keyClick(focused(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(seen.folder, folder->path());
    QCOMPARE(seen.name, u"Untitled1"_qs);
    const QString saved = folder->filePath(u"Untitled1.txt"_qs);
    // The editor's single line feed is written as a carriage return and a line feed.
    QCOMPARE(contentOf(saved), QByteArray("a\r\nb"));
    QCOMPARE(active()->caption(), saved);
    // The file panel follows the Open dialog, so saving leaves it empty. The document also still
    // counts as modified after Save As.
    QCOMPARE(panelText(0), QString());
    QVERIFY(active()->memText->modified());
}

void TestFileCommands::saveAsCancelledKeepsTheName()
{
    DialogSeen seen;
    answerFileDialog(std::nullopt);
    form->actnSaveExecute(nullptr);
    QCOMPARE(active()->caption(), u"Untitled1"_qs);
    QCOMPARE(QDir(folder->path()).entryList(QDir::Files), QStringList());
    // The second dialog must offer the old name again, which shows that the cancelled one left
    // nothing behind.
    answerFileDialog(std::nullopt, &seen);
    form->actnSaveExecute(nullptr);
    QCOMPARE(seen.name, u"Untitled1"_qs);
}

void TestFileCommands::saveAsReplacesAnExistingFileWithoutAQuestion()
{
    const QString path = folder->filePath(u"old.txt"_qs);
    // The old content is longer than the new, so bytes left over from it would show in the
    // comparison.
    writeFile(path, "a much longer old content");
    QTest::keyClicks(focused(), u"new"_qs);
    answerFileDialog(path);
    const auto errors = errorsShownBy([&] { form->actnSaveExecute(nullptr); });
    QVERIFY(errors.isEmpty());
    QCOMPARE(contentOf(path), QByteArray("new"));
    QCOMPARE(active()->caption(), path);
}

void TestFileCommands::saveAsWhereNoFileCanBeMadeFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fifo");
    QTest::newRow("in a missing folder") << u"missing/a.txt"_qs << false;
    // The box shows the name as it is, not as the markup it looks like.
    QTest::newRow("onto a FIFO named like markup")
        << u"<h1><font color=red>Fake big red.text"_qs << true;
}

void TestFileCommands::saveAsWhereNoFileCanBeMadeFails()
{
    QFETCH(QString, name);
    QFETCH(bool, fifo);
    const QString path = folder->filePath(name);
    if (fifo)
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // System entries are listed so that the FIFO is seen, and hidden ones so that a leftover
    // temporary file would be noticed. The list taken before the attempt already holds the FIFO,
    // and the one after must equal it.
    const auto listing = [this] {
        return QDir(folder->path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
    };
    const QStringList before = listing();
    answerFileDialog(path);
    const auto errors =
        errorsShownBy([&] { TApplication::guard([&] { form->actnSaveExecute(nullptr); }); });
    QCOMPARE(errors.size(), 1);
    const QString message = u"Cannot create file "_qs + path + u'.';
    QCOMPARE(errors.first().text, message);
    QCOMPARE(errors.first().asShown, message);
    QCOMPARE(active()->caption(), u"Untitled1"_qs);
    QCOMPARE(listing(), before);
}

void TestFileCommands::statusLineWidths_data()
{
    QTest::addColumn<int>("barWidth");
    QTest::addColumn<int>("fileWidth");
    QTest::addColumn<int>("clockWidth");
    // The clock gets a third of the bar, rounded down, and the file panel twice that: 481 / 3 =
    // 160 and 2 * 160 = 320. Width 2 fixes the order of the steps: 2 / 3 * 2 is 0, while 2 * 2 / 3
    // would be 1.
    QTest::newRow("480") << 480 << 320 << 160;
    QTest::newRow("481") << 481 << 320 << 160;
    QTest::newRow("2") << 2 << 0 << 0;
}

void TestFileCommands::statusLineWidths()
{
    QFETCH(int, barWidth);
    QFETCH(int, fileWidth);
    QFETCH(int, clockWidth);
    TStatusBar *bar = form->StatusBar1;
    QCOMPARE(bar->height(), 19);
    // The form is resized by the difference between its own width and the bar's, so that the bar
    // comes out at barWidth. The layout may follow later, hence the wait.
    form->resize(barWidth + form->width() - bar->width(), form->height());
    QTRY_COMPARE(bar->width(), barWidth);
    form->Timer1Timer(nullptr);
    QCOMPARE(bar->Panels[0]->width(), fileWidth);
    QCOMPARE(bar->Panels[1]->width(), clockWidth);
    QVERIFY(!bar->Panels[1]->text().isEmpty());
    // QRect::right() is the last pixel inside, hence the 1 taken off. At 481 the panel widths add
    // up to only 480, yet the clock panel must reach pixel 480, the bar's edge. At width 2 both
    // panels are 0 wide and the edge is not checked.
    if (barWidth > 2)
        QCOMPARE(bar->panelRect(1)->right(), barWidth - 1);

    // Until the next tick the file panel keeps its width, and the clock panel reaches the edge.
    form->resize(form->width() + 60, form->height());
    QTRY_COMPARE(bar->width(), barWidth + 60);
    QCOMPARE(bar->Panels[0]->width(), fileWidth);
    QCOMPARE(bar->panelRect(1)->right(), barWidth + 60 - 1);
}

SCRIVLO_TEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
