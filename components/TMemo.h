#pragma once

#include "KeyClaim.h"

#include <QHash>
#include <QPlainTextEdit>

#include <functional>

// The multi-line editor. It wraps at its width, shows scroll bars only when needed, takes the
// editing keys for itself and lets Tab move the focus instead of typing a tab character. It is
// the only door to the editor widget: the rest of the program uses this interface.
//
// Its text is exact: every character goes in and comes out as it is, also those that Qt's text
// document cannot hold as characters of a line. A CR, and a byte that was no text (a lone
// surrogate U+DC00 + byte), are shown as a symbol; U+2028, U+2029, U+FDD0, U+FDD1, U+FFFC and
// other lone surrogates as a grey stand-in glyph whose character format carries the original
// unit, as do real characters that look like a symbol. Reading the text turns all of them back.
class TMemo : public QPlainTextEdit, public KeyClaimer {
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);

    static constexpr int horizontalMargin = 3;

    bool claimsKey(const QKeyEvent &key) const override;

    // Removes the marked text, leaving the clipboard alone.
    void deleteMarkedText();

    bool modified() const;
    void setModified(bool modified);

    // The whole text: its lines joined by LF, with no LF after the last one.
    QString text() const;
    // Replaces the whole text in one operation and repaints once when done; afterwards the text
    // is not modified and there is nothing to undo.
    void setText(const QString &text);
    // The marked text, exactly; empty when nothing is marked.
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
