#pragma once

#include <QByteArray>
#include <QList>

// The lines of the benchmarks' files: words one after another, each line cut to a number of
// columns at a character boundary, so that UTF-8 stays valid, and ended by CR LF.
class SampleLines {
public:
    SampleLines(const QByteArray &words, int columns);

    // Appends the next line with its CR LF.
    void appendTo(QByteArray &bytes);

private:
    QList<QByteArray> m_words;
    int m_columns;
    qsizetype m_next = 0;
};
