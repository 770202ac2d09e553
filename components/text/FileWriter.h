#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

class CodePage;

namespace TextModel {

// Writes a text to a file's bytes through a code page, with every LF as CR LF: added text is
// encoded in batches that never end between the two units of a surrogate pair, the file's own
// bytes are copied. Without a sink it only counts the bytes.
class FileWriter {
public:
    FileWriter(const CodePage &codePage, const std::function<void(QByteArrayView)> *sink);

    void addUnits(const char16_t *units, qint64 count);
    // Bytes of the file as they were, with a CR put before every LF that has none.
    void addOriginal(const char *bytes, qint64 count, qint64 loneLineFeeds);
    // After the last of the text.
    void finish();

    // Then a low surrogate that follows makes a pair with it.
    bool endsWithHighSurrogate() const;
    const CodePage &codePage() const { return m_codePage; }
    qint64 size() const { return m_size; }

private:
    void flush(bool moreFollows);
    void deliver(QByteArrayView bytes);
    void sendPending();

    const CodePage &m_codePage;
    const std::function<void(QByteArrayView)> *m_sink;
    QString m_batch;
    QByteArray m_out;
    QByteArray m_pending;
    qint64 m_size = 0;
};

} // namespace TextModel
