#include "TMemo.h"

#include "KeyClaim.h"

#include <QHash>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int originalUnitProperty = QTextFormat::UserProperty;

// A CR is shown as the symbol for carriage return, and a byte that was no text in the file's code
// page (kept as the lone surrogate U+DC00 + byte) as a character of a private-use block. They need
// no format of their own: a long line with many changes of format is very slow to lay out, and
// files with CR line breaks are such lines.
constexpr char16_t crSymbol = 0x240D;
constexpr char16_t byteSymbols = 0xF700;
constexpr char16_t byteEscapes = 0xDC00;

bool isByteSymbol(char16_t unit)
{
    return (unit & 0xFF00) == byteSymbols;
}

bool isSymbol(char16_t unit)
{
    return unit == crSymbol || isByteSymbol(unit);
}

bool isLoneSurrogate(const char16_t *units, qsizetype i, qsizetype n)
{
    const char16_t unit = units[i];
    if (QChar::isHighSurrogate(unit))
        return i + 1 == n || !QChar::isLowSurrogate(units[i + 1]);
    if (QChar::isLowSurrogate(unit))
        return i == 0 || !QChar::isHighSurrogate(units[i - 1]);
    return false;
}

// How a unit of the text goes into the document: as it is, as a symbol, or as a stand-in whose
// format carries it. The document ends a line at U+2029, U+FDD0 and U+FDD1, draws U+2028 as a line
// break and U+FFFC as an empty object, and cannot draw a lone surrogate; and a real symbol must not
// be taken for what it stands for.
enum class Kind { asIs, symbol, standIn };

Kind kindOf(const char16_t *units, qsizetype i, qsizetype n)
{
    switch (units[i]) {
    case u'\r':
        return Kind::symbol;
    case QChar::LineSeparator:
    case QChar::ParagraphSeparator:
    case 0xFDD0:
    case 0xFDD1:
    case QChar::ObjectReplacementCharacter:
    case crSymbol:
        return Kind::standIn;
    default:
        break;
    }
    if (isByteSymbol(units[i]))
        return Kind::standIn;
    if (!isLoneSurrogate(units, i, n))
        return Kind::asIs;
    return (units[i] & 0xFF00) == byteEscapes ? Kind::symbol : Kind::standIn;
}

char16_t symbolOf(char16_t unit)
{
    return unit == u'\r' ? crSymbol : char16_t(byteSymbols + (unit & 0xFF));
}

// The first unit from `from` on that does not go into the document as it is, or n. Loading a
// large file runs this over every unit, so eight units are tested at a time for anything that
// might not.
qsizetype nextSpecial(const char16_t *units, qsizetype from, qsizetype n)
{
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi16(u'\r');
    const __m128i evenMask = _mm_set1_epi16(short(0xFFFE));
    const __m128i separators = _mm_set1_epi16(short(QChar::LineSeparator));
    const __m128i frameMarks = _mm_set1_epi16(short(0xFDD0));
    const __m128i object = _mm_set1_epi16(short(QChar::ObjectReplacementCharacter));
    const __m128i symbol = _mm_set1_epi16(short(crSymbol));
    const __m128i blockMask = _mm_set1_epi16(short(0xFF00));
    const __m128i symbolBlock = _mm_set1_epi16(short(byteSymbols));
    const __m128i surrogateMask = _mm_set1_epi16(short(0xF800));
    const __m128i surrogates = _mm_set1_epi16(short(0xD800));
    for (; i + 8 <= n; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        const __m128i even = _mm_and_si128(chunk, evenMask);
        __m128i suspect = _mm_cmpeq_epi16(chunk, cr);
        suspect = _mm_or_si128(suspect, _mm_cmpeq_epi16(even, separators));
        suspect = _mm_or_si128(suspect, _mm_cmpeq_epi16(even, frameMarks));
        suspect = _mm_or_si128(suspect, _mm_cmpeq_epi16(chunk, object));
        suspect = _mm_or_si128(suspect, _mm_cmpeq_epi16(chunk, symbol));
        suspect =
            _mm_or_si128(suspect, _mm_cmpeq_epi16(_mm_and_si128(chunk, blockMask), symbolBlock));
        suspect =
            _mm_or_si128(suspect, _mm_cmpeq_epi16(_mm_and_si128(chunk, surrogateMask), surrogates));
        if (_mm_movemask_epi8(suspect) == 0)
            continue;
        for (qsizetype j = i; j < i + 8; ++j) {
            if (kindOf(units, j, n) != Kind::asIs)
                return j;
        }
    }
#endif
    for (; i < n; ++i) {
        if (kindOf(units, i, n) != Kind::asIs)
            return i;
    }
    return n;
}

char16_t standInGlyph(char16_t unit)
{
    switch (unit) {
    case QChar::LineSeparator:
        return u'\u2424';
    case QChar::ParagraphSeparator:
        return u'\u00B6';
    default:
        return isSymbol(unit) ? unit : char16_t(QChar::ReplacementCharacter);
    }
}

// The format of a stand-in. A real symbol looks like any other character; what the document
// cannot show is greyed.
QTextCharFormat standInFormat(char16_t unit, const QBrush &grey)
{
    QTextCharFormat format;
    format.setProperty(originalUnitProperty, int(unit));
    if (!isSymbol(unit))
        format.setForeground(grey);
    return format;
}

// The document's raw text, its blocks separated by U+2029, with what the symbols stand for.
void restoreLinesAndSymbols(QString &text)
{
    for (QChar &character : text) {
        const char16_t unit = character.unicode();
        if (unit == QChar::ParagraphSeparator)
            character = u'\n';
        else if (unit == crSymbol)
            character = u'\r';
        else if (isByteSymbol(unit))
            character = QChar(char16_t(byteEscapes + (unit & 0xFF)));
    }
}

// Another program cannot take a lone surrogate, the stand-in of a byte that was no text.
void replaceLoneSurrogates(QString &text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (isLoneSurrogate(QStringView(text).utf16(), i, n))
            text[i] = QChar::ReplacementCharacter;
    }
}

// Whether the platform editor types the key's text, by its own rule: Ctrl and Ctrl+Shift make a
// command such as undo; AltGr, which is Ctrl+Alt on some keyboards, still types.
bool typesText(const QKeyEvent &key)
{
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
           (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

bool containsSymbol(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar character) { return isSymbol(character.unicode()); });
}

} // namespace

// Qt's plain-text editor, made to hold the exact text. It fills the memo and holds the focus for
// it, so it is the control that claims the editing keys; nothing outside TMemo sees it.
class TMemo::Editor : public QPlainTextEdit, public KeyClaimer {
public:
    explicit Editor(QWidget *parent);

    bool claimsKey(const QKeyEvent &key) const override;

    QString text() const;
    void setText(const QString &text);
    QString markedText() const;

protected:
    // The clipboard gets the real characters as plain text.
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    QHash<int, char16_t> standInFormats() const;
    void insertWithStandIns(const QString &text, const QString &shown);
    void restoreOriginals(QString &text, int from) const;
    void typeIn(const QString &typed, const std::function<void()> &edit);
};

TMemo::Editor::Editor(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setReadOnly(false);
    document()->setDocumentMargin(horizontalMargin);
}

bool TMemo::Editor::claimsKey(const QKeyEvent &key) const
{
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
    const QString text = key.text();
    return !text.isEmpty() && text.front().isPrint();
}

QString TMemo::Editor::text() const
{
    QString text = document()->toRawText();
    restoreLinesAndSymbols(text);
    restoreOriginals(text, 0);
    return text;
}

void TMemo::Editor::setText(const QString &text)
{
    // Repainting may already be off, for the whole window; then it stays so.
    const bool repainting = updatesEnabled();
    if (repainting)
        setUpdatesEnabled(false);
    const auto resumeRepainting = qScopeGuard([this, repainting] {
        if (repainting)
            setUpdatesEnabled(true);
    });
    const char16_t *units = QStringView(text).utf16();
    const qsizetype n = text.size();
    QString shown = text;
    bool standIns = false;
    for (qsizetype i = nextSpecial(units, 0, n); i < n; i = nextSpecial(units, i + 1, n)) {
        if (kindOf(units, i, n) == Kind::symbol)
            shown[i] = QChar(symbolOf(units[i]));
        else
            standIns = true;
    }
    QTextDocument *textDocument = document();
    // The document's own setPlainText, not the editor's: the editor would go over the whole
    // document once more to give it the format it already has.
    if (!standIns) {
        textDocument->setPlainText(shown);
    } else {
        const bool undo = textDocument->isUndoRedoEnabled();
        textDocument->setUndoRedoEnabled(false);
        textDocument->clear();
        insertWithStandIns(text, shown);
        textDocument->setUndoRedoEnabled(undo);
    }
    setTextCursor(QTextCursor(textDocument));
    textDocument->setModified(false);
}

QString TMemo::Editor::markedText() const
{
    const QTextCursor cursor = textCursor();
    QString text = cursor.selectedText();
    restoreLinesAndSymbols(text);
    restoreOriginals(text, cursor.selectionStart());
    return text;
}

QMimeData *TMemo::Editor::createMimeDataFromSelection() const
{
    QString text = markedText();
    replaceLoneSurrogates(text);
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

void TMemo::Editor::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    typeIn(source->text(), [this, source] { QPlainTextEdit::insertFromMimeData(source); });
}

void TMemo::Editor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return and Enter start a new line whatever modifier is held; with Shift the platform
        // editor would type U+2028 instead, which the file holds as a character of the line.
        QKeyEvent lineBreak(event->type(), event->key(), event->modifiers() & Qt::KeypadModifier,
                            event->text(), event->isAutoRepeat(), ushort(event->count()));
        typeIn(QString(), [this, &lineBreak] { QPlainTextEdit::keyPressEvent(&lineBreak); });
        event->setAccepted(lineBreak.isAccepted());
        return;
    }
    if (typesText(*event))
        typeIn(event->text(), [this, event] { QPlainTextEdit::keyPressEvent(event); });
    else
        QPlainTextEdit::keyPressEvent(event);
}

void TMemo::Editor::inputMethodEvent(QInputMethodEvent *event)
{
    if (event->commitString().isEmpty()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    typeIn(event->commitString(), [this, event] { QPlainTextEdit::inputMethodEvent(event); });
}

// The format index of every stand-in format in the document, with the unit it stands for. The
// document keeps a format until it is cleared, so an empty answer proves there is no stand-in.
QHash<int, char16_t> TMemo::Editor::standInFormats() const
{
    QHash<int, char16_t> originals;
    const QList<QTextFormat> formats = document()->allFormats();
    for (int index = 0; index < formats.size(); ++index) {
        const QTextFormat &format = formats.at(index);
        if (format.hasProperty(originalUnitProperty))
            originals.insert(index, char16_t(format.intProperty(originalUnitProperty)));
    }
    return originals;
}

// Fills the empty document with text, which shown holds with its symbols in place.
void TMemo::Editor::insertWithStandIns(const QString &text, const QString &shown)
{
    const char16_t *units = QStringView(text).utf16();
    const qsizetype n = text.size();
    const QTextCharFormat plain;
    const QBrush grey = palette().placeholderText();
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    qsizetype segment = 0;
    for (qsizetype i = nextSpecial(units, 0, n); i < n; i = nextSpecial(units, i + 1, n)) {
        if (kindOf(units, i, n) != Kind::standIn)
            continue;
        if (i > segment)
            cursor.insertText(shown.sliced(segment, i - segment), plain);
        qsizetype end = i + 1;
        while (end < n && units[end] == units[i] && kindOf(units, end, n) == Kind::standIn)
            ++end;
        cursor.insertText(QString(end - i, QChar(standInGlyph(units[i]))),
                          standInFormat(units[i], grey));
        segment = end;
        i = end - 1;
    }
    if (segment < n)
        cursor.insertText(shown.sliced(segment), plain);
    cursor.endEditBlock();
}

// Puts the original units back in place of the stand-ins of text, which holds the document's
// characters from position `from` on.
void TMemo::Editor::restoreOriginals(QString &text, int from) const
{
    const QHash<int, char16_t> originals = standInFormats();
    if (originals.isEmpty())
        return;
    const int to = from + int(text.size());
    QChar *units = text.data();
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const auto original = originals.constFind(fragment.charFormatIndex());
            if (original == originals.cend())
                continue;
            const int start = std::max(fragment.position(), from);
            const int end = std::min(fragment.position() + fragment.length(), to);
            for (int position = start; position < end; ++position)
                units[position - from] = QChar(*original);
        }
    }
}

// What the user types or pastes takes over the format of its neighbour, and next to a stand-in
// that would turn it into the stand-in's unit; and a symbol typed as such must not be taken for
// what it stands for. So the marked text goes first, what the edit then inserts at the cursor gets
// the plain format, and its symbols become stand-ins of themselves, all in one step for undo.
void TMemo::Editor::typeIn(const QString &typed, const std::function<void()> &edit)
{
    const bool standIns = !standInFormats().isEmpty();
    if (!standIns && !containsSymbol(typed)) {
        edit();
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    setTextCursor(cursor);
    const int start = cursor.position();
    edit();
    const int end = textCursor().position();
    if (end > start) {
        QTextCursor inserted(document());
        inserted.setPosition(start);
        inserted.setPosition(end, QTextCursor::KeepAnchor);
        if (standIns)
            inserted.setCharFormat(QTextCharFormat());
        const QString insertedText = inserted.selectedText();
        const QBrush grey = palette().placeholderText();
        for (qsizetype i = 0; i < insertedText.size(); ++i) {
            const char16_t unit = insertedText.at(i).unicode();
            if (!isSymbol(unit))
                continue;
            inserted.setPosition(start + int(i));
            inserted.setPosition(start + int(i) + 1, QTextCursor::KeepAnchor);
            inserted.setCharFormat(standInFormat(unit, grey));
        }
    }
    cursor.endEditBlock();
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
    auto *memo = control ? qobject_cast<TMemo *>(control->parentWidget()) : nullptr;
    return memo && memo->m_editor == control ? memo : nullptr;
}

QString TMemo::text() const
{
    return m_editor->text();
}

void TMemo::setText(const QString &text)
{
    m_editor->setText(text);
}

bool TMemo::hasTextBesidesTrailingBreak() const
{
    // Counted on the document, without building its text: this runs after every event.
    const QTextDocument *document = m_editor->document();
    int length = document->characterCount() - 1;
    if (document->blockCount() > 1 && document->lastBlock().length() == 1)
        --length;
    return length > 0;
}

qint64 TMemo::lineCount() const
{
    return m_editor->document()->blockCount();
}

bool TMemo::modified() const
{
    return m_editor->document()->isModified();
}

void TMemo::setModified(bool modified)
{
    m_editor->document()->setModified(modified);
}

bool TMemo::canUndo() const
{
    return m_editor->document()->isUndoAvailable();
}

qint64 TMemo::caretPosition() const
{
    return m_editor->textCursor().position();
}

void TMemo::select(qint64 anchor, qint64 caret)
{
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(int(anchor));
    cursor.setPosition(int(caret), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
}

bool TMemo::hasMarkedText() const
{
    return m_editor->textCursor().hasSelection();
}

QString TMemo::markedText() const
{
    return m_editor->markedText();
}

void TMemo::cut()
{
    m_editor->cut();
}

void TMemo::copy()
{
    m_editor->copy();
}

void TMemo::paste()
{
    m_editor->paste();
}

void TMemo::selectAll()
{
    m_editor->selectAll();
}

void TMemo::deleteMarkedText()
{
    QTextCursor cursor = m_editor->textCursor();
    if (!cursor.hasSelection())
        return;
    cursor.removeSelectedText();
    m_editor->setTextCursor(cursor);
}
