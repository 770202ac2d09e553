#include "MainFrm.h"

#include "AboutFrm.h"
#include "EditFrm.h"
#include "FileNames.h"
#include "ProgramIcon.h"
#include "TApplication.h"
#include "TEditActions.h"
#include "TFileDialogs.h"
#include "TImageList.h"
#include "TMainMenu.h"
#include "TMemo.h"
#include "TStatusBar.h"
#include "TToolBar.h"
#include "TWaitCursor.h"
#include "TextFile.h"
#include "ui_MainFrm.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QTimer>
#include <QWindow>

namespace {

const QColor clSilver(192, 192, 192);
constexpr QSize pictureSize(16, 16);
const QString untitledPrefix = QStringLiteral("Untitled");
// Timer1Timer reaches the panels by the fixed indexes 0 and 1, so this must not drop below 2.
constexpr int statusPanelCount = 2;
constexpr int statusFontPixels = 13;
// 40 on the old 0 to 99 weight scale: a little lighter than normal.
constexpr QFont::Weight statusFontWeight = QFont::Weight(360);
constexpr int clockIntervalMs = 500;

// A file name as a full path: a relative one is taken from the working folder, and "." and empty
// steps are dropped. A ".." stays: after a symbolic link it leads elsewhere than cutting away the
// step before it would, and the name must stay the file the user named.
QString fullPathOf(const QString &name)
{
    const QString path = name.startsWith(u'/') ? name : FileNames::workingFolder() + u'/' + name;
    QStringList steps = path.split(u'/', Qt::SkipEmptyParts);
    steps.removeAll(QStringLiteral("."));
    return u'/' + steps.join(u'/');
}

} // namespace

// The order of the steps matters: setupUi makes every widget the later lines copy, the image list
// must exist before createActions hands it on, and the actions must exist before
// bindCommandSurface uses them. FormCreate comes last because the documents it opens need the
// finished frame.
TMainForm::TMainForm(const QStringList &startFiles)
    : ui(std::make_unique<Ui::TMainForm>())
    , m_startFiles(startFiles)
{
    ui->setupUi(this);
    setWorkspace(ui->workspace);
    setWindowIcon(programIcon());
    QPalette silver = palette();
    silver.setColor(QPalette::Window, clSilver);
    setPalette(silver);

    MainMenu = ui->MainMenu;
    mnuFile = ui->mnuFile;
    mnuEdit = ui->mnuEdit;
    mnuHelp = ui->mnuHelp;
    mnuNew = ui->mnuNew;
    mnuOpen = ui->mnuOpen;
    mnuSave = ui->mnuSave;
    mnuExit = ui->mnuExit;
    mnuCut = ui->mnuCut;
    mnuCopy = ui->mnuCopy;
    mnuPaste = ui->mnuPaste;
    N2 = ui->N2;
    mnuSelectAll = ui->mnuSelectAll;
    mnuAbout = ui->mnuAbout;
    // A separator goes in front of the action passed, so N3 stands above Exit and N1 above Select
    // All. N2 is no such separator: it comes from the form and has a click handler.
    N3 = mnuFile->insertSeparator(mnuExit);
    N3->setObjectName(QStringLiteral("N3"));
    N1 = mnuEdit->insertSeparator(mnuSelectAll);
    N1->setObjectName(QStringLiteral("N1"));

    ToolBar1 = ui->ToolBar1;
    ToolButton1 = ui->ToolButton1;
    ToolButton2 = ui->ToolButton2;
    ToolButton3 = ui->ToolButton3;
    ToolButton4 = ui->ToolButton4;
    ToolButton5 = ui->ToolButton5;
    ToolButton6 = ui->ToolButton6;
    ToolButton7 = ui->ToolButton7;
    designFileDialogs();
    StatusBar1 = ui->StatusBar1;
    designStatusLine();
    ImageList = new TImageList(QStringLiteral(":/images/commands.png"), pictureSize, this);

    createActions();
    bindCommandSurface();
    // The frame keeps the two bars reachable: below that height its client area scrolls.
    ui->clientArea->setMinimumHeight(ToolBar1->height() + StatusBar1->height());

    TApplication::guard([this] { FormCreate(this); });
}

// Defaulted here and not in the header, where Ui::TMainForm is only declared: unique_ptr needs the
// complete type to delete it.
TMainForm::~TMainForm() = default;

void TMainForm::designFileDialogs()
{
    OpenDialog = new TOpenDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->setTitle(QStringLiteral("Open a text file"));
    OpenDialog->setFilter(QStringLiteral("*.txt|*.*"));
    SaveDialog = new TSaveDialog(this);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->setTitle(QStringLiteral("Save As"));
    SaveDialog->setDefaultExt(QStringLiteral("txt"));
}

void TMainForm::designStatusLine()
{
    QPalette colours = StatusBar1->palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    StatusBar1->setPalette(colours);
    // Where Arial is missing, the metric-compatible face the system has stands in for it.
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(statusFontPixels);
    font.setWeight(statusFontWeight);
    StatusBar1->setFont(font);
    for (int i = 0; i < statusPanelCount; ++i)
        StatusBar1->Panels.add();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(clockIntervalMs);
    // Qt does not support exceptions that escape from a slot into its event loop, so the handler
    // runs inside guard.
    connect(Timer1, &QTimer::timeout, this,
            [this] { TApplication::guard([this] { Timer1Timer(Timer1); }); });
    // The first tick comes one interval after the event loop starts, and until then the panels
    // have no text from here.
    Timer1->start();
}

void TMainForm::createActions()
{
    ActionList = new QObject(this);
    ActionList->setObjectName(QStringLiteral("ActionList"));
    const QString file = QStringLiteral("File");
    const QString edit = QStringLiteral("Edit");
    actnNew = new TAction(
        {"actnNew", file, QStringLiteral("&New"), QStringLiteral("Create a new text file"), 0, {}},
        ImageList, ActionList);
    actnCut = new TEditCut({"actnCut", edit, QStringLiteral("Cu&t"), QStringLiteral("Cut"), 3,
                            QKeySequence(Qt::CTRL | Qt::Key_X)},
                           ImageList, ActionList);
    actnCopy = new TEditCopy({"actnCopy", edit, QStringLiteral("&Copy"), QStringLiteral("Copy"), 4,
                              QKeySequence(Qt::CTRL | Qt::Key_C)},
                             ImageList, ActionList);
    actnOpen = new TAction(
        {"actnOpen", file, QStringLiteral("&Open"), QStringLiteral("Open a text file"), 1, {}},
        ImageList, ActionList);
    actnPaste = new TEditPaste({"actnPaste", edit, QStringLiteral("&Paste"),
                                QStringLiteral("Paste"), 5, QKeySequence(Qt::CTRL | Qt::Key_V)},
                               ImageList, ActionList);
    actnSelectAll = new TEditSelectAll(
        {"actnSelectAll", edit, QStringLiteral("Select &All"), {}, -1, {}}, ImageList, ActionList);
    actnSave = new TAction({"actnSave", file, QStringLiteral("Save As..."),
                            QStringLiteral("Save the current file as..."), 2,
                            QKeySequence(Qt::CTRL | Qt::Key_S)},
                           ImageList, ActionList);
    actnExit =
        new TAction({"actnExit", file, QStringLiteral("E&xit"), {}, -1, {}}, ImageList, ActionList);

    // Only these four actions get a handler here; the edit actions are made from classes of their
    // own and are given none.
    actnNew->setOnExecute([this] { actnNewExecute(actnNew); });
    actnOpen->setOnExecute([this] { actnOpenExecute(actnOpen); });
    actnSave->setOnExecute([this] { actnSaveExecute(actnSave); });
    actnExit->setOnExecute([this] { actnExitExecute(actnExit); });
}

void TMainForm::bindCommandSurface()
{
    m_menu = new TMainMenu(MainMenu);
    m_menu->bind(mnuNew, actnNew);
    m_menu->bind(mnuOpen, actnOpen);
    m_menu->bind(mnuSave, actnSave);
    m_menu->bind(mnuExit, actnExit);
    m_menu->bind(mnuCut, actnCut);
    m_menu->bind(mnuCopy, actnCopy);
    m_menu->bind(mnuPaste, actnPaste);
    // N2 has no action behind it, so it goes straight to its handler, as About does.
    m_menu->setOnClick(N2, [this] { N2Click(N2); });
    m_menu->bind(mnuSelectAll, actnSelectAll);
    m_menu->setOnClick(mnuAbout, [this] { mnuAboutClick(mnuAbout); });

    // The buttons' numbers do not follow the order of the commands: 7 is Open, and 3 gets no
    // action at all.
    ToolButton1->bind(actnNew);
    ToolButton7->bind(actnOpen);
    ToolButton2->bind(actnSave);
    ToolButton4->bind(actnCut);
    ToolButton5->bind(actnCopy);
    ToolButton6->bind(actnPaste);
    connect(TApplication::instance(), &TApplication::idle, this, &TMainForm::refreshToolBarActions);
}

// Runs whenever the application reports idle. It reaches actions through their buttons, so Exit
// and Select All, which have none, are not updated from here; a button without an action is passed
// over.
void TMainForm::refreshToolBarActions()
{
    for (TToolButton *button : ToolBar1->items()) {
        if (TAction *action = button->boundAction())
            action->update();
    }
}

TEditForm *TMainForm::activeEditForm() const
{
    // The cast gives null both when no child is active and when the active one is no TEditForm, so
    // callers must test the result.
    return qobject_cast<TEditForm *>(activeMdiChild());
}

// The files named at the start are read once the main window is on screen (see eventFilter()),
// so that a large one is read with the window there to show for it.
void TMainForm::FormCreate(QObject *)
{
    if (m_startFiles.isEmpty())
        actnNewExecute(nullptr);
}

void TMainForm::showEvent(QShowEvent *event)
{
    TMdiFrame::showEvent(event);
    if (!m_startFiles.isEmpty() && !m_startFilesOpened && windowHandle())
        windowHandle()->installEventFilter(this);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // The window is drawn as it is exposed, after this filter: the files are read after that.
    if (watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed() && !m_startFilesOpened) {
        m_startFilesOpened = true;
        windowHandle()->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { openStartFiles(); });
    }
    return TMdiFrame::eventFilter(watched, event);
}

void TMainForm::openStartFiles()
{
    // A file that cannot be opened keeps its window and does not keep the others from opening.
    for (const QString &file : m_startFiles)
        TApplication::guard([this, &file] { openStartFile(fullPathOf(file)); });
}

// A file named at the start that does not exist yet is a new document of that name. Anything
// there that is not a plain file (a pipe, a device, a socket, a folder) cannot be opened, and the
// load says so as Open does.
void TMainForm::openStartFile(const QString &path)
{
    TEditForm *child = CreateChildForm(path);
    if (FileNames::exists(path) && !FileNames::isFile(path))
        LoadTextFile(*child->memText, path);
}

void TMainForm::actnNewExecute(QObject *)
{
    // With two document windows open the next one is called "Untitled3".
    CreateChildForm(untitledPrefix + QString::number(mdiChildCount() + 1));
}

TEditForm *TMainForm::CreateChildForm(const QString &name)
{
    auto *child = new TEditForm;
    child->setCaption(name);
    if (FileNames::isFile(name)) {
        // The document's window is on screen, with its name, while its file is read.
        if (isVisible())
            repaint();
        loadFile(*child, name);
    }
    return child;
}

// A load holds the event loop: the document window shows how far it has come.
void TMainForm::loadFile(TEditForm &form, const QString &fileName)
{
    TWaitCursor busy;
    LoadProgressBar progress(form.widget(), m_loadClock);
    LoadTextFile(*form.memText, fileName, progress.progress());
}

void TMainForm::actnOpenExecute(QObject *)
{
    if (!OpenDialog->Execute())
        return;
    if (TEditForm *form = activeEditForm()) {
        loadFile(*form, OpenDialog->fileName());
        form->setCaption(OpenDialog->fileName());
    }
}

void TMainForm::actnSaveExecute(QObject *)
{
    // The dialog starts from the document's caption, which is a full path for a file given at the
    // start and a plain name such as "Untitled1" for a new document.
    if (TEditForm *form = activeEditForm())
        SaveDialog->setFileName(form->caption());
    if (!SaveDialog->Execute())
        return;
    // The active document is asked for again because the dialog has run in between, and a pointer
    // kept from before it might no longer be valid.
    if (TEditForm *form = activeEditForm()) {
        TWaitCursor busy;
        SaveTextFile(*form->memText, SaveDialog->fileName());
        form->setCaption(SaveDialog->fileName());
    }
}

void TMainForm::actnExitExecute(QObject *)
{
    close();
}

void TMainForm::N2Click(QObject *)
{
    // Deletes the marked text of the active document, and does nothing when there is none.
    if (TEditForm *form = activeEditForm())
        form->memText->deleteMarkedText();
}

void TMainForm::mnuAboutClick(QObject *)
{
    ShowAboutBox();
}

void TMainForm::Timer1Timer(QObject *)
{
    const int width = StatusBar1->width();
    // The division comes first and rounds down: a width of 800 gives 266 * 2 = 532 and 266,
    // leaving 2 pixels over. Setting the widths at each tick lets the panels follow a resized
    // window.
    StatusBar1->Panels[0]->setWidth(width / 3 * 2);
    StatusBar1->Panels[1]->setWidth(width / 3);
    StatusBar1->Panels[0]->setText(OpenDialog->fileName());
    StatusBar1->Panels[1]->setText(dateTimeText(QDateTime::currentDateTime(), m_dateTimeSettings));
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program; it is not hidden first, and no document window
    // is asked anything.
    event->ignore();
    // A frame that is not the application's main form ignores the close and ends nothing.
    if (TApplication::instance()->mainForm() == this)
        TApplication::instance()->terminate();
}
