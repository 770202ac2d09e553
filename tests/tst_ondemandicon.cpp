/*
 * Compares the icon from onDemandIcon() with a stock QIcon made from the same files, asking both
 * for sizes, pixmaps and painted results. initTestCase() runs once before the other tests and
 * writes the PNG files whose paths m_files keeps; the tests then build both icons anew from that
 * list. The comparisons are pixel for pixel, so the helpers first bring both sides to one image
 * format.
 */
#include "OnDemandIcon.h"
#include "TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

const QList<int> pictureSides{16, 32, 48};

// A picture whose every pixel differs from its neighbours in colour and in partial
// transparency, so that any scaling, conversion or mix-up of sizes shows.
QImage gradient(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        // Alpha runs from 40 at the top left to 40 + 47 + 47 = 134 at the bottom right of the
        // largest picture, so it stays partial throughout.
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, qRgba(x * 255 / side, y * 255 / side, (x + y) % 256, 40 + x + y));
    }
    return image;
}

// QImage treats images of different formats as unequal even if they look the same, so both sides
// are converted to one format before comparing.
QImage comparable(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// QIcon::paint() centres the picture of the best size in the rectangle.
QImage paintingOf(const QIcon &icon, const QRect &rect)
{
    // The canvas is larger than the rectangles of the tests, so painting at a wrong offset or
    // outside the rectangle shows. It has to be filled first, because a new QImage has undefined
    // contents.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, rect);
    return image;
}

// Qt's own icon of the same files, the model the icon is held to.
QIcon stockIcon(const QStringList &files)
{
    QIcon icon;
    for (const QString &file : files)
        icon.addFile(file);
    return icon;
}

} // namespace

// The icon that decodes its pictures when asked must answer as Qt's own icon of the same files.
class TestOnDemandIcon : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void answersAsQtsOwnIcon_data();
    void answersAsQtsOwnIcon();
    void paintsAsQtsOwnIcon_data();
    void paintsAsQtsOwnIcon();
    void offersTheSizesOfItsFiles();
    void withoutFilesIsNull();

private:
    // Deletes the folder when the test object is destroyed. It has to last for all tests, since
    // the icons may read their files long after they are made.
    QTemporaryDir m_folder;
    QStringList m_files;
};

// Files go into m_files from the smallest to the largest, and both icons get them in that same
// order. Saving as PNG keeps the partial transparency without loss.
void TestOnDemandIcon::initTestCase()
{
    QVERIFY(m_folder.isValid());
    for (int side : pictureSides) {
        const QString file = m_folder.filePath(QStringLiteral("%1.png").arg(side));
        QVERIFY(gradient(side).save(file));
        m_files.append(file);
    }
}

// Five sizes, four modes and two states make 40 rows. The files are added for the normal mode and
// the off state only, so the other rows test which picture stands in and how it is altered.
void TestOnDemandIcon::answersAsQtsOwnIcon_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QIcon::Mode>("mode");
    QTest::addColumn<QIcon::State>("state");
    const QList<std::pair<const char *, QSize>> sizes{
        {"a file's size", {32, 32}},    {"between two files", {40, 40}},
        {"below the smallest", {8, 8}}, {"above the largest", {64, 64}},
        {"not square", {48, 16}},
    };
    const QList<std::pair<const char *, QIcon::Mode>> modes{{"normal", QIcon::Normal},
                                                            {"disabled", QIcon::Disabled},
                                                            {"active", QIcon::Active},
                                                            {"selected", QIcon::Selected}};
    for (const auto &[sizeName, size] : sizes) {
        for (const auto &[modeName, mode] : modes) {
            QTest::addRow("%s, %s", sizeName, modeName) << size << mode << QIcon::Off;
            QTest::addRow("%s, %s, on", sizeName, modeName) << size << mode << QIcon::On;
        }
    }
}

// The actual size is compared on its own first, so a wrong choice of size is reported as such and
// not just as differing pixels.
void TestOnDemandIcon::answersAsQtsOwnIcon()
{
    QFETCH(QSize, size);
    QFETCH(QIcon::Mode, mode);
    QFETCH(QIcon::State, state);
    const QIcon icon = onDemandIcon(m_files);
    const QIcon expected = stockIcon(m_files);
    QCOMPARE(icon.actualSize(size, mode, state), expected.actualSize(size, mode, state));
    QCOMPARE(comparable(icon.pixmap(size, mode, state)),
             comparable(expected.pixmap(size, mode, state)));
}

// The rectangles start away from the origin or are not square, or ask for 20 by 20, between the
// files of 16 and 32, so that both placement and scaling matter.
void TestOnDemandIcon::paintsAsQtsOwnIcon_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::newRow("a file's size") << QRect(3, 5, 48, 48);
    QTest::newRow("between two files") << QRect(0, 0, 20, 20);
    QTest::newRow("not square") << QRect(1, 2, 60, 30);
}

void TestOnDemandIcon::paintsAsQtsOwnIcon()
{
    QFETCH(QRect, rect);
    QCOMPARE(paintingOf(onDemandIcon(m_files), rect), paintingOf(stockIcon(m_files), rect));
}

void TestOnDemandIcon::offersTheSizesOfItsFiles()
{
    const QString notAPicture = m_folder.filePath(QStringLiteral("text.png"));
    QVERIFY(writeBytes(notAPicture, "no picture"));
    // Joins into a new list, so m_files stays as it was for the other tests. One extra file exists
    // but holds no picture, the other does not exist; the stock icon decides what sizes they
    // yield.
    const QStringList files =
        m_files + QStringList{notAPicture, m_folder.filePath(QStringLiteral("missing.png"))};
    QCOMPARE(onDemandIcon(files).availableSizes(), stockIcon(files).availableSizes());
    QCOMPARE(onDemandIcon(m_files).availableSizes(QIcon::Disabled),
             stockIcon(m_files).availableSizes(QIcon::Disabled));
    QCOMPARE(onDemandIcon(m_files).availableSizes(QIcon::Normal, QIcon::On),
             stockIcon(m_files).availableSizes(QIcon::Normal, QIcon::On));
}

// Callers can tell an icon without files by isNull(), while one with files must not be null even
// before a picture is asked for.
void TestOnDemandIcon::withoutFilesIsNull()
{
    QVERIFY(onDemandIcon({}).isNull());
    QVERIFY(!onDemandIcon(m_files).isNull());
}

SCRIVLO_TEST_MAIN(TestOnDemandIcon)
#include "tst_ondemandicon.moc"
