/*
 * Puts a text editor inside a plain widget and passes calls on to it, so that callers deal with
 * the memo alone. The text and its undo and modified state live in the editor's buffer; the memo
 * keeps no copy. Keyboard focus given to the memo goes to the editor, and ofFocusedControl() finds
 * the way back from there. setText(), cut(), paste() and deleteMarkedText() turn a failed
 * allocation into EOutOfMemory.
 */
#include "TMemo.h"

#include "Exceptions.h"
#include "KeyClaim.h"
#include "TextView.h"

#include <QKeyEvent>
#include <QVBoxLayout>

// The editor inside the memo: the text view, taking the keys that the memo's editor takes.
class TMemo::Editor : public TextView, public KeyClaimer {
public:
    using TextView::TextView;

    bool claimsKey(const QKeyEvent &key) const override;
};

namespace {

// The editor knows nothing of the program's failures: memory running out in it is one of them.
template <typename Edit> void reportingOutOfMemory(Edit edit)
{
    // Only std::bad_alloc is translated; other exceptions pass through unchanged.
    try {
        edit();
    } catch (const std::bad_alloc &) {
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    }
}

} // namespace

bool TMemo::Editor::claimsKey(const QKeyEvent &key) const
{
    // These keys are claimed whatever the modifiers, so Ctrl+Left and Shift+Delete stay with the
    // editor too.
    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Backspace:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        break;
    }
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    // The letter a is claimed for its printable character; Tab gives a control character and is
    // left for moving the focus.
    const QString text = key.text();
    return !text.isEmpty() && text.front().isPrint();
}

TMemo::TMemo(QWidget *parent)
    : QWidget(parent)
    , m_editor(new Editor(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(QMargins());
    layout->addWidget(m_editor);
    // Layouts size the memo as they would size the editor alone.
    setSizePolicy(m_editor->sizePolicy());
    setFocusProxy(m_editor);
}

TMemo *TMemo::ofFocusedControl(QWidget *control)
{
    // The editor is a direct child of its memo, so one step up is enough; comparing with m_editor
    // then rules out any other child.
    auto *memo = control ? qobject_cast<TMemo *>(control->parentWidget()) : nullptr;
    return memo && memo->m_editor == control ? memo : nullptr;
}

QString TMemo::text() const
{
    return m_editor->buffer().text();
}

void TMemo::setText(const QString &text)
{
    reportingOutOfMemory([&] { m_editor->setText(text); });
}

void TMemo::setBuffer(TextBuffer buffer)
{
    m_editor->setBuffer(std::move(buffer));
}

const TextBuffer &TMemo::buffer() const
{
    return m_editor->buffer();
}

bool TMemo::hasTextBesidesTrailingBreak() const
{
    const TextBuffer &buffer = m_editor->buffer();
    const qint64 length = buffer.length();
    // The bool counts as 1: a lone LF gives 1 - 1 = 0 and false, two LFs give 2 - 1 = 1 and true.
    // The length test keeps unitAt() from being asked for -1 on an empty text.
    return length - (length > 0 && buffer.unitAt(length - 1) == u'\n') > 0;
}

qint64 TMemo::lineCount() const
{
    return m_editor->buffer().lineCount();
}

bool TMemo::modified() const
{
    return m_editor->buffer().isModified();
}

void TMemo::setModified(bool modified)
{
    m_editor->setModified(modified);
}

bool TMemo::canUndo() const
{
    return m_editor->buffer().canUndo();
}

qint64 TMemo::caretPosition() const
{
    return m_editor->position();
}

void TMemo::select(qint64 anchor, qint64 caret)
{
    m_editor->setSelection(anchor, caret);
}

bool TMemo::hasMarkedText() const
{
    return m_editor->hasSelection();
}

QString TMemo::markedText() const
{
    return m_editor->selectedText();
}

void TMemo::cut()
{
    reportingOutOfMemory([&] { m_editor->cut(); });
}

void TMemo::copy()
{
    m_editor->copy();
}

void TMemo::paste()
{
    reportingOutOfMemory([&] { m_editor->paste(); });
}

void TMemo::selectAll()
{
    m_editor->selectAll();
}

void TMemo::deleteMarkedText()
{
    reportingOutOfMemory([&] { m_editor->deleteSelection(); });
}
