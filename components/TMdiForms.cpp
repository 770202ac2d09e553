/*
 * Ties child windows to a frame and decides where they open and what closing them does. The frame
 * built last is the current one; a child takes it in its constructor but joins that frame's list
 * and workspace only in showInWorkspace(). Either may go first: a child takes itself off the list
 * when destroyed, and a frame destroys the children still listed. A close request goes through
 * formClose(), whose answer closeEvent() carries out.
 */
#include "TMdiForms.h"

#include "Exceptions.h"
#include "TApplication.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>

#include <algorithm>

namespace {

// Becomes null by itself when that frame is destroyed, even if an older frame still exists.
QPointer<TMdiFrame> currentFrame;

} // namespace

TMdiFrame::TMdiFrame(QWidget *parent)
    : QMainWindow(parent)
{
    currentFrame = this;
    TApplication::instance()->own(this);
}

TMdiFrame::~TMdiFrame()
{
    // The children go first, newest first, while the list they remove themselves from exists.
    while (!m_children.isEmpty())
        delete m_children.takeLast();
}

TMdiFrame *TMdiFrame::current()
{
    return currentFrame;
}

TMdiChildForm *TMdiFrame::activeMdiChild() const
{
    if (!m_workspace)
        return nullptr;
    return qobject_cast<TMdiChildForm *>(m_workspace->activeSubWindow());
}

TMdiChildForm::TMdiChildForm()
{
    m_frame = TMdiFrame::current();
    // Checked before own(), so a child that cannot be built is not registered with the
    // application.
    if (!m_frame || !m_frame->workspace())
        throw EInvalidOperation(
            QStringLiteral("Cannot create form. No MDI forms are currently active"));
    TApplication::instance()->own(this);
}

TMdiChildForm::~TMdiChildForm()
{
    // Null once the frame is gone. While the frame's destructor runs it is still set, but
    // takeLast() has already removed this child, so nothing is found.
    if (m_frame)
        m_frame->m_children.removeOne(this);
}

void TMdiChildForm::setCaption(const QString &caption)
{
    m_caption = caption;
    // "[*]" would otherwise be taken as the modified-state placeholder and vanish from the title.
    QString shown = caption;
    shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(shown);
}

void TMdiChildForm::Hide()
{
    throw EInvalidOperation(QStringLiteral("Cannot hide an MDI Child Form"));
}

QPoint TMdiChildForm::placement(int childCount, QSize workspace)
{
    const auto offset = [childCount](int extent) {
        if (extent <= 0)
            return 0;
        // With an extent of 300, child 1 opens at 0, child 2 at 10 and child 29 at 280; child 30
        // gives 300 % 300 - 10 = -10, raised to 0, and the cascade starts again. Width and height
        // wrap separately.
        return std::max(0, childCount * cascadeStep % extent - cascadeStep);
    };
    return {offset(workspace.width()), offset(workspace.height())};
}

void TMdiChildForm::showInWorkspace(QWidget *content, QWidget *activeControl)
{
    setWidget(content);
    // Listed before placement() is asked, so the count includes this window and the first child
    // lands at 0, 0.
    m_frame->m_children.append(this);
    QMdiArea *workspace = m_frame->workspace();
    workspace->addSubWindow(this);

    bool maximised = false;
    for (QMdiSubWindow *sibling : workspace->subWindowList()) {
        if (sibling != this && sibling->isVisible() && sibling->isMaximized())
            maximised = true;
    }
    if (!maximised) {
        resize(designedSize);
        move(placement(m_frame->mdiChildCount(), workspace->viewport()->size()));
    }
    content->setFocusProxy(activeControl);
    if (maximised)
        showMaximized();
    else
        show();
    workspace->setActiveSubWindow(this);
    activeControl->setFocus(Qt::OtherFocusReason);
}

void TMdiChildForm::formClose(TCloseAction &) {}

void TMdiChildForm::closeEvent(QCloseEvent *event)
{
    // Failures are reported here: they must not unwind through the toolkit's close handling.
    TCloseAction action = TCloseAction::caMinimize;
    // If formClose() throws before choosing, the action stays caMinimize and the window is only
    // minimised.
    TApplication::guard([&] { formClose(action); });
    switch (action) {
    case TCloseAction::caNone:
        event->ignore();
        return;
    case TCloseAction::caHide:
        event->ignore();
        // Hide() always throws: the guard reports its message and the window stays open.
        TApplication::guard([this] { Hide(); });
        return;
    case TCloseAction::caMinimize:
        event->ignore();
        showMinimized();
        return;
    case TCloseAction::caFree:
        // Destruction is posted: the window still exists, and counts, until this event is done.
        setAttribute(Qt::WA_DeleteOnClose);
        QMdiSubWindow::closeEvent(event);
        return;
    }
}

void TMdiChildForm::keyPressEvent(QKeyEvent *event)
{
    if (QMenu *menu = systemMenu()) {
        const QKeySequence key(event->keyCombination());
        for (QAction *item : menu->actions()) {
            if (item->isEnabled() && item->shortcuts().contains(key)) {
                event->accept();
                item->trigger();
                return;
            }
        }
    }
    QMdiSubWindow::keyPressEvent(event);
}
