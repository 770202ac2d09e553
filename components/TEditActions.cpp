#include "TEditActions.h"

#include "TApplication.h"
#include "TMdiForms.h"
#include "TMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>

namespace {

bool isInsideChildForm(const QWidget *control, const QWidget *frame)
{
    for (const QWidget *w = control; w && w != frame; w = w->parentWidget()) {
        if (qobject_cast<const TMdiChildForm *>(w))
            return true;
    }
    return false;
}

// The window the user last worked in: the frame's active child window once one has been
// activated, otherwise the active one of the application's own windows. Message boxes, the
// toolkit's file dialogs and other programs are not windows the user works in: behind them it
// is the frame.
QWidget *activeForm()
{
    QWidget *window = QApplication::activeWindow();
    if (!TApplication::instance()->owns(window))
        window = TMdiFrame::current();
    if (auto *frame = qobject_cast<TMdiFrame *>(window)) {
        if (TMdiChildForm *child = frame->activeMdiChild())
            return child;
    }
    return window;
}

// Only the control that has, or within its window last had, the focus can be the target; the
// controls of a frame's child windows belong to those windows, not to the frame.
QWidget *targetIn(QWidget *form)
{
    if (!form)
        return nullptr;
    QWidget *focused = form->focusWidget();
    if (!TEditTarget(focused).isEditor())
        return nullptr;
    if (qobject_cast<TMdiFrame *>(form) && isInsideChildForm(focused, form))
        return nullptr;
    return focused;
}

} // namespace

QWidget *TEditAction::findTarget()
{
    QWidget *form = activeForm();
    if (QWidget *target = targetIn(form))
        return target;
    QWidget *mainForm = TMdiFrame::current();
    if (mainForm && mainForm != form)
        return targetIn(mainForm);
    return nullptr;
}

TEditTarget::TEditTarget(QWidget *control)
    : m_memo(TMemo::ofFocusedControl(control))
    , m_line(qobject_cast<QLineEdit *>(control))
{}

bool TEditTarget::hasMarkedText() const
{
    return m_memo ? m_memo->hasMarkedText() : m_line->hasSelectedText();
}

bool TEditTarget::hasTextBesidesTrailingBreak() const
{
    if (m_memo)
        return m_memo->hasTextBesidesTrailingBreak();
    QString text = m_line->text();
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return !text.isEmpty();
}

void TEditTarget::cut()
{
    m_memo ? m_memo->cut() : m_line->cut();
}

void TEditTarget::copy()
{
    m_memo ? m_memo->copy() : m_line->copy();
}

void TEditTarget::paste()
{
    m_memo ? m_memo->paste() : m_line->paste();
}

void TEditTarget::selectAll()
{
    m_memo ? m_memo->selectAll() : m_line->selectAll();
}

void TEditAction::update()
{
    const TEditTarget target(findTarget());
    setEnabled(target.isEditor() && enabledFor(target));
}

void TEditAction::executeTarget()
{
    TEditTarget target(findTarget());
    if (target.isEditor())
        executeOn(target);
}

bool TEditCut::enabledFor(const TEditTarget &target)
{
    return target.hasMarkedText();
}

void TEditCut::executeOn(TEditTarget &target)
{
    target.cut();
}

bool TEditCopy::enabledFor(const TEditTarget &target)
{
    return target.hasMarkedText();
}

void TEditCopy::executeOn(TEditTarget &target)
{
    target.copy();
}

TEditPaste::TEditPaste(const Design &design, TImageList *images, QObject *owner)
    : TEditAction(design, images, owner)
{
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { m_answerKnown = false; });
}

bool TEditPaste::clipboardOffers(const QString &type)
{
    if (!m_answerKnown || m_askedType != type) {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        m_answer = data && data->hasFormat(type);
        m_askedType = type;
        m_answerKnown = true;
    }
    return m_answer;
}

bool TEditPaste::enabledFor(const TEditTarget &)
{
    return clipboardOffers(plainTextType);
}

void TEditPaste::executeOn(TEditTarget &target)
{
    target.paste();
}

bool TEditSelectAll::enabledFor(const TEditTarget &target)
{
    return target.hasTextBesidesTrailingBreak();
}

void TEditSelectAll::executeOn(TEditTarget &target)
{
    target.selectAll();
}
