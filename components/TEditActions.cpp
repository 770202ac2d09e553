#include "TEditActions.h"

#include "TMdiForms.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace {

bool isTextEditor(const QWidget *control)
{
    return qobject_cast<const QPlainTextEdit *>(control) ||
           qobject_cast<const QLineEdit *>(control);
}

bool isInsideChildForm(const QWidget *control, const QWidget *frame)
{
    for (const QWidget *w = control; w && w != frame; w = w->parentWidget()) {
        if (qobject_cast<const TMdiChildForm *>(w))
            return true;
    }
    return false;
}

// The window the user last worked in: the frame's active child window once one has been
// activated, otherwise the active top-level window. While another program has the focus, the
// frame is where the user will come back to.
QWidget *activeForm()
{
    QWidget *window = QApplication::activeWindow();
    if (!window)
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
    if (!focused || !isTextEditor(focused))
        return nullptr;
    if (qobject_cast<TMdiFrame *>(form) && isInsideChildForm(focused, form))
        return nullptr;
    return focused;
}

bool hasMarkedText(const QWidget *target)
{
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(target))
        return memo->textCursor().hasSelection();
    return static_cast<const QLineEdit *>(target)->hasSelectedText();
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

void TEditAction::update()
{
    QWidget *target = findTarget();
    setEnabled(target && enabledFor(target));
}

void TEditAction::executeTarget()
{
    if (QWidget *target = findTarget())
        executeOn(target);
}

bool TEditCut::enabledFor(QWidget *target)
{
    return hasMarkedText(target);
}

void TEditCut::executeOn(QWidget *target)
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(target))
        memo->cut();
    else
        static_cast<QLineEdit *>(target)->cut();
}

bool TEditCopy::enabledFor(QWidget *target)
{
    return hasMarkedText(target);
}

void TEditCopy::executeOn(QWidget *target)
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(target))
        memo->copy();
    else
        static_cast<QLineEdit *>(target)->copy();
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

bool TEditPaste::enabledFor(QWidget *)
{
    return clipboardOffers(plainTextType);
}

void TEditPaste::executeOn(QWidget *target)
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(target))
        memo->paste();
    else
        static_cast<QLineEdit *>(target)->paste();
}

bool TEditSelectAll::enabledFor(QWidget *target)
{
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(target)) {
        const QTextDocument *document = memo->document();
        int length = document->characterCount() - 1;
        if (document->blockCount() > 1 && document->lastBlock().length() == 1)
            --length;
        return length > 0;
    }
    QString text = static_cast<const QLineEdit *>(target)->text();
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return !text.isEmpty();
}

void TEditSelectAll::executeOn(QWidget *target)
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(target))
        memo->selectAll();
    else
        static_cast<QLineEdit *>(target)->selectAll();
}
