/*
 * Builds filler lines from a word list, going on where the previous line stopped and starting over
 * after the last word.
 */
#include "SampleLines.h"

SampleLines::SampleLines(const QByteArray &words, int columns)
    : m_words(words.split(' '))
    , m_columns(columns)
{}

void SampleLines::appendTo(QByteArray &bytes)
{
    QByteArray line;
    while (line.size() < m_columns) {
        line += m_words.at(m_next++ % m_words.size());
        line += ' ';
    }
    qsizetype cut = m_columns;
    // Bytes of the form 10xxxxxx continue a UTF-8 character.
    while (cut > 0 && (uchar(line.at(cut)) & 0xC0) == 0x80)
        --cut;
    line.truncate(cut);
    bytes += line;
    bytes += "\r\n";
}
