#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

class CodePage;

namespace TextModel {

// Writes a text to a file's bytes through a code page, with every LF as CR LF: added text is
// encoded in runs that never end between the two units of a surrogate pair, the file's own
// bytes are copied. Without a sink it only counts the bytes.
class FileWriter {
public:
    FileWriter(const CodePage &codePage, const std::function<void(QByteArrayView)> *sink);

    void addUnits(const char16_t *units, qint64 count);
    // Bytes of the file as they were, with a CR put before every LF that has none. They may be
    // handed to the sink as they are, so they stay until finish().
    void addOriginal(const char *bytes, qint64 count, qint64 loneLineFeeds);
    // After the last of the text.
    void finish();

    // Then a low surrogate that follows makes a pair with it.
    bool endsWithHighSurrogate() const;
    const CodePage &codePage() const { return m_codePage; }
    qint64 size() const { return m_size; }

private:
    enum class CarriageReturns { none, beforeEveryLineFeed, beforeLoneLineFeeds };

    void flushBatch(bool moreFollows);
    void encode(QStringView units);
    void put(const char *bytes, qint64 count, CarriageReturns carriageReturns);
    void sendPending();

    const CodePage &m_codePage;
    const std::function<void(QByteArrayView)> *m_sink;
    QString m_batch;
    // Bytes gathered for the sink: the first m_pendingSize of its room.
    QByteArray m_pending;
    qsizetype m_pendingSize = 0;
    // Or the file's own bytes, to be handed over as they are.
    QByteArrayView m_uncopied;
    qint64 m_size = 0;
};

} // namespace TextModel
