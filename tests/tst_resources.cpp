/*
 * Checks the pictures built into the program as Qt resources: their sizes, transparency, colours
 * and how they relate to each other. Colours are judged by hueOf(), which sorts a pixel into a few
 * broad classes, and huesOf(), which collects the classes of a whole picture, so small changes of
 * shade pass while a wrong picture fails. The command pictures lie side by side in one strip, from
 * which commandPicture() cuts a square by index. The window icons are compared with a scaled cut
 * from the landscape.
 */
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTest>

#include <algorithm>

namespace {

const QString landscapePath = QStringLiteral(":/images/landscape.png");
const QString documentPath = QStringLiteral(":/images/document.png");
const QString commandsPath = QStringLiteral(":/images/commands.png");

constexpr int pictureSize = 16;
constexpr int commandCount = 8;

// The strip of the landscape that the About banner shows behind its caption.
const QRect bannerStrip(0, 0, 365, 31);

enum class Hue { Transparent, Black, White, Grey, Yellow, Blue, Other };

// The order of the tests matters. Transparency comes first, as the colour of an invisible pixel
// means nothing. Channels less than 32 apart count as colourless, and red alone then decides the
// brightness: 200, 200, 200 is Grey. Of the rest, 255, 204, 0 is Yellow, 0, 0, 255 is Blue, and a
// pale 255, 255, 200 is Other because its blue is not 100 below its red.
Hue hueOf(QRgb pixel)
{
    const QColor c = QColor::fromRgba(pixel);
    if (c.alpha() == 0)
        return Hue::Transparent;
    const int r = c.red(), g = c.green(), b = c.blue();
    const int spread = std::max({r, g, b}) - std::min({r, g, b});
    if (spread < 32) {
        if (r < 48)
            return Hue::Black;
        return r > 224 ? Hue::White : Hue::Grey;
    }
    if (r > 150 && g > 110 && b < r - 100)
        return Hue::Yellow;
    if (b > r + 64 && b > g)
        return Hue::Blue;
    return Hue::Other;
}

// QSet<Hue> finds this overload through the namespace of Hue. The leading :: is needed to reach
// Qt's version for int, which this function's name would otherwise hide.
size_t qHash(Hue hue, size_t seed = 0)
{
    return ::qHash(static_cast<int>(hue), seed);
}

QSet<Hue> huesOf(const QImage &image)
{
    QSet<Hue> hues;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            hues.insert(hueOf(image.pixel(x, y)));
    // Leaves only visible colours, so a fully transparent picture gives an empty set.
    hues.remove(Hue::Transparent);
    return hues;
}

bool cornersTransparent(const QImage &image)
{
    const int right = image.width() - 1, bottom = image.height() - 1;
    return qAlpha(image.pixel(0, 0)) == 0 && qAlpha(image.pixel(right, 0)) == 0 &&
           qAlpha(image.pixel(0, bottom)) == 0 && qAlpha(image.pixel(right, bottom)) == 0;
}

// The mean difference of two pictures of one size, over all pixels and colour channels.
double meanDifference(const QImage &a, const QImage &b)
{
    // Both pictures must have the same size, and not an empty one: the size of the first sets the
    // loops and the divisor. If every pixel is off by 3 in one channel only, the result is 1.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

// Index 3, for example, gives the columns 48 to 63 of the strip.
QImage commandPicture(int index)
{
    return QImage(commandsPath).copy(index * pictureSize, 0, pictureSize, pictureSize);
}

} // namespace

// addColumn() and QFETCH pass the sets through Qt's metatype system. The macro has to stand
// outside any namespace, although Hue is declared inside one.
Q_DECLARE_METATYPE(QSet<Hue>)

class TestResources : public QObject {
    Q_OBJECT

private slots:
    void picturesLoadAsPixmaps_data();
    void picturesLoadAsPixmaps();
    void landscapeIsOpaquePhotograph();
    void bannerStripIsSkyAndCloud();
    void documentIconIsPaleYellowPage();
    void windowIconIsTheCentreOfTheLandscape_data();
    void windowIconIsTheCentreOfTheLandscape();
    void commandPicturesAreDistinct();
    void commandPictureColours_data();
    void commandPictureColours();
};

void TestResources::picturesLoadAsPixmaps_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("landscape") << landscapePath << QSize(512, 256);
    QTest::newRow("document") << documentPath << QSize(pictureSize, pictureSize);
    QTest::newRow("commands") << commandsPath << QSize(commandCount * pictureSize, pictureSize);
}

void TestResources::picturesLoadAsPixmaps()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QPixmap pixmap(path);
    QVERIFY2(!pixmap.isNull(), qPrintable(path));
    QCOMPARE(pixmap.size(), size);
}

void TestResources::landscapeIsOpaquePhotograph()
{
    const QImage image(landscapePath);
    QVERIFY(!image.hasAlphaChannel());

    // A photograph has thousands of shades; a drawn or blank picture has few.
    QSet<QRgb> shades;
    // Every second pixel in both directions is enough: at 512 by 256 that is 32768 samples, of
    // which more than 5000 must differ.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            shades.insert(image.pixel(x, y));
    QVERIFY2(shades.size() > 5000, qPrintable(QString::number(shades.size())));
}

// White is tested before blue, so a bright bluish cloud such as 210, 220, 255 counts as white. The
// strip has 365 * 31 = 11315 pixels, so more than 5657 must be blue, more than 226 white and fewer
// than 565 anything else. The loops include right() and bottom(), which QRect defines as the last
// column and row inside.
void TestResources::bannerStripIsSkyAndCloud()
{
    const QImage image(landscapePath);
    int blue = 0, white = 0, other = 0;
    for (int y = bannerStrip.top(); y <= bannerStrip.bottom(); ++y) {
        for (int x = bannerStrip.left(); x <= bannerStrip.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                ++white;
            else if (c.blue() > c.red() + 40 && c.blue() >= c.green())
                ++blue;
            else
                ++other;
        }
    }
    const int total = bannerStrip.width() * bannerStrip.height();
    QVERIFY2(blue > total / 2, qPrintable(QString::number(blue)));
    QVERIFY2(white > total / 50, qPrintable(QString::number(white)));
    QVERIFY2(other < total / 20, qPrintable(QString::number(other)));
}

void TestResources::documentIconIsPaleYellowPage()
{
    const QImage image(documentPath);
    QVERIFY(image.hasAlphaChannel());
    QVERIFY(cornersTransparent(image));

    // Counts pixels by limits of its own because hueOf() files a pale yellow such as 255, 255, 200
    // under Other. More than 64 of the 256 pixels must be opaque and pale yellow.
    int paleYellow = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255 && c.red() > 224 && c.green() > 224 && c.blue() < c.red() - 24 &&
                c.blue() > 128)
                ++paleYellow;
        }
    }
    QVERIFY2(paleYellow > pictureSize * pictureSize / 4, qPrintable(QString::number(paleYellow)));
    QVERIFY(huesOf(image).contains(Hue::Grey));
}

void TestResources::windowIconIsTheCentreOfTheLandscape_data()
{
    QTest::addColumn<int>("side");
    for (int side : {16, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", side, side) << side;
}

void TestResources::windowIconIsTheCentreOfTheLandscape()
{
    QFETCH(int, side);
    const QImage icon(QStringLiteral(":/icons/%1x%1/scrivlo.png").arg(side));
    // Has to come before meanDifference(), which needs pictures of equal size; a failed QCOMPARE
    // leaves the function.
    QCOMPARE(icon.size(), QSize(side, side));
    QVERIFY(!icon.hasAlphaChannel());
    // Scaling methods differ by a shade or two; the squeezed whole picture differs by dozens.
    const QImage landscape(landscapePath);
    // The landscape is wider than it is high, so its height is the side of the largest centred
    // square: at 512 by 256, the columns 128 to 383.
    const int centreSide = landscape.height();
    const QImage centre =
        landscape.copy((landscape.width() - centreSide) / 2, 0, centreSide, centreSide)
            .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double difference = meanDifference(icon, centre);
    QVERIFY2(difference < 2, qPrintable(QString::number(difference)));
}

void TestResources::commandPicturesAreDistinct()
{
    const QImage strip(commandsPath);
    QVERIFY(strip.hasAlphaChannel());
    for (int i = 0; i < commandCount; ++i) {
        const QImage picture = commandPicture(i);
        QVERIFY2(cornersTransparent(picture), qPrintable(QString::number(i)));
        QVERIFY2(!huesOf(picture).isEmpty(), qPrintable(QString::number(i)));
        // Comparing with the earlier pictures only is enough to cover each pair once, 28 pairs for
        // 8 pictures.
        for (int j = 0; j < i; ++j)
            QVERIFY2(picture != commandPicture(j),
                     qPrintable(QStringLiteral("%1 = %2").arg(i).arg(j)));
    }
}

// A picture must show all required hues and no hue outside the allowed ones. Where the two sets
// are equal, as for the scissors, the picture must have exactly those hues. Transparent is left
// out of the full set because huesOf() removes it.
void TestResources::commandPictureColours_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QSet<Hue>>("required");
    QTest::addColumn<QSet<Hue>>("allowed");

    const QSet<Hue> any{Hue::Black, Hue::White, Hue::Grey, Hue::Yellow, Hue::Blue, Hue::Other};
    QTest::newRow("new: black page, yellow rays") << 0 << QSet<Hue>{Hue::Black, Hue::Yellow} << any;
    QTest::newRow("open: yellow folder") << 1 << QSet<Hue>{Hue::Yellow} << any;
    QTest::newRow("save: floppy disk") << 2 << QSet<Hue>{Hue::Black, Hue::Grey, Hue::White} << any;
    QTest::newRow("cut: blue scissors") << 3 << QSet<Hue>{Hue::Blue} << QSet<Hue>{Hue::Blue};
    QTest::newRow("copy: black and blue pages")
        << 4 << QSet<Hue>{Hue::Black, Hue::Blue, Hue::White} << any;
    QTest::newRow("paste: blue page on clipboard") << 5 << QSet<Hue>{Hue::Blue, Hue::Other} << any;
    QTest::newRow("delete: black X") << 6 << QSet<Hue>{Hue::Black} << QSet<Hue>{Hue::Black};
    QTest::newRow("anchors: coloured and grey")
        << 7 << QSet<Hue>{Hue::Grey, Hue::Blue} << QSet<Hue>{Hue::Grey, Hue::Blue};
}

void TestResources::commandPictureColours()
{
    QFETCH(int, index);
    QFETCH(QSet<Hue>, required);
    QFETCH(QSet<Hue>, allowed);
    const QSet<Hue> hues = huesOf(commandPicture(index));
    // contains() with a set as its argument asks whether that whole set is included, so the two
    // checks together mean required ⊆ hues ⊆ allowed.
    QVERIFY(hues.contains(required));
    QVERIFY(allowed.contains(hues));
}

// The generated main() creates the application object, which QPixmap needs before it can load
// anything.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
