/*
 * Filters text in two passes, first TextMime's, then one replacing each NUL.
 */
#include "AccessibleText.h"

#include "TextMime.h"

namespace AccessibleText {

QString readable(const QString &text)
{
    QString read = TextMime::readableText(text);
    read.replace(QChar(0), QChar::ReplacementCharacter);
    return read;
}

} // namespace AccessibleText
