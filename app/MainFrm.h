#pragma once

#include "DateTimeText.h"
#include "LoadProgressBar.h"
#include "TMdiForms.h"

#include <QStringList>

#include <memory>

class QMenu;
class QTimer;
class TAction;
class TEditForm;
class TImageList;
class TMainMenu;
class TMenuBar;
class TOpenDialog;
class TSaveDialog;
class TStatusBar;
class TToolBar;
class TToolButton;
namespace Ui {
class TMainForm;
}

// The main window: a multiple-document frame with the menu bar, the tool bar, the workspace of
// document windows and the status line. Its handlers carry out the program's commands.
class TMainForm : public TMdiFrame {
    Q_OBJECT
public:
    // Starts with the given files open, each in a document window of its own, or with one new
    // document when none is given.
    explicit TMainForm(const QStringList &startFiles = {});
    ~TMainForm() override;

    // The document window the workspace reports as active, or none.
    TEditForm *activeEditForm() const;
    // The time that a load has taken, as the bar of its progress reads it: the load's own time
    // unless another clock is given.
    void setLoadClock(LoadProgressBar::Clock sinceStart) { m_loadClock = std::move(sinceStart); }

    TMenuBar *MainMenu;
    QMenu *mnuFile, *mnuEdit, *mnuHelp;
    QAction *mnuNew, *mnuOpen, *mnuSave, *N3, *mnuExit;
    QAction *mnuCut, *mnuCopy, *mnuPaste, *N2, *N1, *mnuSelectAll;
    QAction *mnuAbout;

    TToolBar *ToolBar1;
    TToolButton *ToolButton1, *ToolButton2, *ToolButton3, *ToolButton4, *ToolButton5, *ToolButton6,
        *ToolButton7;
    TImageList *ImageList;

    QObject *ActionList;
    TAction *actnNew, *actnCut, *actnCopy, *actnOpen, *actnPaste, *actnSelectAll, *actnSave,
        *actnExit;

    TOpenDialog *OpenDialog;
    TSaveDialog *SaveDialog;
    TStatusBar *StatusBar1;
    QTimer *Timer1;

    void FormCreate(QObject *sender);
    void actnNewExecute(QObject *sender);
    void actnOpenExecute(QObject *sender);
    void actnSaveExecute(QObject *sender);
    void actnExitExecute(QObject *sender);
    TEditForm *CreateChildForm(const QString &name);
    void N2Click(QObject *sender);
    void mnuAboutClick(QObject *sender);
    void Timer1Timer(QObject *sender);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void designFileDialogs();
    void designStatusLine();
    void createActions();
    void bindCommandSurface();
    void refreshToolBarActions();
    void openStartFiles();
    void openStartFile(const QString &path);
    void loadFile(TEditForm &form, const QString &fileName);

    std::unique_ptr<Ui::TMainForm> ui;
    const QStringList m_startFiles;
    bool m_startFilesOpened = false;
    TMainMenu *m_menu = nullptr;
    LoadProgressBar::Clock m_loadClock;
    // The user's date and time settings, read once when the program starts.
    const DateTimeSettings m_dateTimeSettings = DateTimeSettings::fromUserLocale();
};
