#include "Exceptions.h"
#include "FileReading.h"
#include "TApplication.h"
#include "TMemo.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Bytes of every value, drawn from the seed, so that a block put in another's place shows.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// A file held open for reading for as long as the object lives.
class OpenFile {
public:
    explicit OpenFile(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {}
    ~OpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// What a test raises from the progress, as a user giving up would.
struct GivenUp {};

} // namespace

class TestFileReading : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void readByThreadsGivesTheBytesOfOneRead();
    void readEndsWhereTheFileEnds_data();
    void readEndsWhereTheFileEnds();
    void unreadableFileGivesNothing();
    void progressIsToldOnTheLoadingThreadUpToTheWhole();
    void loadGivenUpMidwayKeepsTheText();

private:
    QString pathOf(const QString &name) const { return m_folder->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestFileReading::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void TestFileReading::cleanup()
{
    m_folder.reset();
}

// Against one read of the whole file: sizes on each side of the blocks' edges and between them,
// taken by up to eight threads in blocks of a few pages, odd sizes among them.
void TestFileReading::readByThreadsGivesTheBytesOfOneRead()
{
    constexpr int cases = 200;
    constexpr qint64 blockSizes[] = {1, 4096, 4097, 65536, 3 * 4096 + 7};
    QRandomGenerator random(20270101);
    const QString path = pathOf(u"read.bin"_qs);
    for (int i = 0; i < cases; ++i) {
        const qint64 block = blockSizes[random.bounded(int(std::size(blockSizes)))];
        const qint64 blocks = random.bounded(block == 1 ? 2000 : 40);
        const qsizetype size =
            qsizetype(std::max<qint64>(1, blocks * block + random.bounded(3) - 1));
        const ReadSharing sharing{std::max<qint64>(1, size / (1 + random.bounded(8))), block};
        const QByteArray content = randomBytes(size, quint32(i));
        QVERIFY(writeBytes(path, content));

        OpenFile file(path);
        QVERIFY(file.fd() >= 0);
        QByteArray into(size, '\0');
        const std::optional<qsizetype> read =
            readFileInParts(file.fd(), into.data(), size, {}, sharing);
        const QByteArray where = "size " + QByteArray::number(size) + ", blocks of " +
                                 QByteArray::number(block) + ", a thread for each " +
                                 QByteArray::number(sharing.threadBytes);
        QVERIFY2(read == size, where.constData());
        QVERIFY2(into == content, where.constData());
    }
}

void TestFileReading::readEndsWhereTheFileEnds_data()
{
    QTest::addColumn<qsizetype>("fileSize");
    QTest::addColumn<qsizetype>("asked");
    QTest::addColumn<qint64>("blockBytes");

    // As a file that shrinks after its size was taken: it ends inside a block, on a block's
    // edge, in the first block, or before its blocks end, with threads left to read past it.
    QTest::newRow("inside a later block") << qsizetype(10000) << qsizetype(40000) << qint64(4096);
    QTest::newRow("on a block's edge") << qsizetype(8192) << qsizetype(40000) << qint64(4096);
    QTest::newRow("in the first block") << qsizetype(100) << qsizetype(40000) << qint64(4096);
    QTest::newRow("empty") << qsizetype(0) << qsizetype(40000) << qint64(4096);
    QTest::newRow("in the last block") << qsizetype(39999) << qsizetype(40000) << qint64(4096);
}

void TestFileReading::readEndsWhereTheFileEnds()
{
    QFETCH(qsizetype, fileSize);
    QFETCH(qsizetype, asked);
    QFETCH(qint64, blockBytes);

    const QString path = pathOf(u"short.bin"_qs);
    const QByteArray content = randomBytes(fileSize, 7);
    QVERIFY(writeBytes(path, content));
    OpenFile file(path);
    QByteArray into(asked, '\0');
    const std::optional<qsizetype> read =
        readFileInParts(file.fd(), into.data(), asked, {}, {blockBytes, blockBytes});
    QCOMPARE(read, std::optional<qsizetype>(fileSize));
    QCOMPARE(into.left(fileSize), content);
}

void TestFileReading::unreadableFileGivesNothing()
{
    // A folder opens for reading, and every read of it fails.
    OpenFile folder(m_folder->path());
    QVERIFY(folder.fd() >= 0);
    QByteArray into(40000, '\0');
    QCOMPARE(readFileInParts(folder.fd(), into.data(), into.size(), {}, {4096, 4096}),
             std::nullopt);
}

void TestFileReading::progressIsToldOnTheLoadingThreadUpToTheWhole()
{
    constexpr qsizetype size = 100000;
    const QString path = pathOf(u"told.bin"_qs);
    QVERIFY(writeBytes(path, randomBytes(size, 3)));
    OpenFile file(path);
    QByteArray into(size, '\0');
    QList<qint64> told;
    bool elsewhere = false;
    const LoadProgress progress = [&](qint64 read, qint64 total) {
        elsewhere = elsewhere || QThread::currentThread() != thread() || total != size;
        told.append(read);
    };
    QCOMPARE(readFileInParts(file.fd(), into.data(), size, progress, {4096, 4096}),
             std::optional<qsizetype>(size));
    QVERIFY(!elsewhere);
    QVERIFY(!told.isEmpty());
    QVERIFY(std::is_sorted(told.cbegin(), told.cend()));
    QCOMPARE(told.last(), qint64(size));
}

// A progress that raises, as one that shows a full memory or a user giving up may, ends the load
// there: the threads that read stop, and the editor keeps its text.
void TestFileReading::loadGivenUpMidwayKeepsTheText()
{
    constexpr qsizetype size = 40 * 1024 * 1024;
    const QString path = pathOf(u"given-up.txt"_qs);
    QVERIFY(writeBytes(path, QByteArray(size, 'x')));
    TMemo memo;
    memo.setText(u"kept"_qs);
    qint64 readWhenGivenUp = -1;
    const LoadProgress giveUp = [&](qint64 read, qint64) {
        readWhenGivenUp = read;
        throw GivenUp();
    };
    QVERIFY_THROWS_EXCEPTION(GivenUp, LoadTextFile(memo, path, giveUp));
    QVERIFY(readWhenGivenUp > 0);
    QCOMPARE(memo.text(), u"kept"_qs);

    // The same file loads whole afterwards.
    LoadTextFile(memo, path);
    QCOMPARE(memo.text().size(), size);
}

SCRIVLO_TEST_MAIN(TestFileReading)
#include "tst_filereading.moc"
