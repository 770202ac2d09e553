/*
 * Text is stored twice, as readable text and as its raw UTF-16 bytes; reading prefers the raw
 * bytes and falls back to plain text.
 */
#include "TextMime.h"

#include <QMimeData>

namespace TextMime {

void putText(QMimeData &data, const QString &text)
{
    data.setText(readableText(text));
    data.setData(exactTextType, exactBytesOf(text));
}

QByteArray exactBytesOf(const QString &text)
{
    // Copies the units in the machine's byte order, so the bytes outlive text.
    return QByteArray(reinterpret_cast<const char *>(text.constData()),
                      text.size() * qsizetype(sizeof(QChar)));
}

QString readableText(QString text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar unit = text.at(i);
        // Steps over the low half too, or the next pass would replace it as lone.
        if (unit.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

bool hasText(const QMimeData &data)
{
    return data.hasText() || data.hasFormat(exactTextType);
}

std::optional<QString> textOf(const QMimeData &data)
{
    if (data.hasFormat(exactTextType)) {
        const QByteArray units = data.data(exactTextType);
        // The division drops an odd last byte: 5 bytes give 2 units.
        return QString(reinterpret_cast<const QChar *>(units.constData()),
                       units.size() / qsizetype(sizeof(QChar)));
    }
    if (!data.hasText())
        return std::nullopt;
    QString text = data.text();
    // Pairs go first, or CR LF would become two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace TextMime
