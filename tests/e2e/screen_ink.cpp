// Tells how far to the right something is drawn in a band of the screen, as an eye would see
// text grow: the rightmost column of the band with a pixel unlike the band's background, taken
// from its top right corner; -1 when the band is empty. Usage: screen_ink <x> <y> <width> <height>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5) {
        QTextStream(stderr) << "usage: screen_ink <x> <y> <width> <height>" << Qt::endl;
        return 2;
    }
    const int left = arguments.at(1).toInt();
    const QImage band = QGuiApplication::primaryScreen()
                            ->grabWindow(0, left, arguments.at(2).toInt(), arguments.at(3).toInt(),
                                         arguments.at(4).toInt())
                            .toImage();
    if (band.isNull()) {
        QTextStream(stderr) << "the screen could not be read" << Qt::endl;
        return 1;
    }
    const QRgb background = band.pixel(band.width() - 1, 0);
    int rightmost = -1;
    for (int y = 0; y < band.height(); ++y) {
        for (int x = band.width() - 1; x > rightmost; --x) {
            if (band.pixel(x, y) != background) {
                rightmost = x;
                break;
            }
        }
    }
    QTextStream(stdout) << (rightmost < 0 ? -1 : left + rightmost) << Qt::endl;
    return 0;
}
