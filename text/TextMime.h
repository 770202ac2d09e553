#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QMimeData;

// Text as a view hands it to the clipboard, the primary selection and drags, and takes it from
// them: as plain text for other programs, where a unit that is no character reads as U+FFFD,
// and beside it exactly, in a type of this program's own that keeps every unit as it was.
namespace TextMime {

inline const QString exactTextType = QStringLiteral("application/x-tmemo-text");

// Puts text on data as plain text for other programs and exactly for this one.
void putText(QMimeData &data, const QString &text);
// The text's units as the exact type carries them.
QByteArray exactBytesOf(const QString &text);
// The text as other programs read it: a lone surrogate is U+FFFD.
QString readableText(QString text);
bool hasText(const QMimeData &data);
// The text that data carries: exactly where it has this program's type, or else its plain text
// with other programs' line breaks, each CR LF pair, lone CR and lone LF one line break; none
// where it carries no text.
std::optional<QString> textOf(const QMimeData &data);

} // namespace TextMime
