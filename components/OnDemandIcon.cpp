#include "OnDemandIcon.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>

#include <utility>

namespace {

class OnDemandIconEngine : public QIconEngine {
public:
    explicit OnDemandIconEngine(const QStringList &pictureFiles)
    {
        // The size comes from the file's header alone; a file that is no picture is left out, as
        // Qt's own icon leaves it out.
        for (const QString &file : pictureFiles) {
            const QSize size = QImageReader(file).size();
            if (size.isValid())
                m_pictures.append({size, file});
        }
    }

    QIconEngine *clone() const override { return new OnDemandIconEngine(*this); }

    bool isNull() override { return m_pictures.isEmpty(); }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off) {
            for (const Picture &picture : std::as_const(m_pictures))
                sizes.append(picture.size);
        }
        return sizes;
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (!fileShownAsIs(size, mode).isEmpty())
            return size;
        return stockIcon().actualSize(size, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QString file = fileShownAsIs(size, mode);
        // Not QPixmap(file): that would keep the picture in the application's pixmap cache.
        if (!file.isEmpty())
            return QPixmap::fromImage(QImage(file));
        return stockIcon().pixmap(size, mode, state);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device()->devicePixelRatio();
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

private:
    struct Picture {
        QSize size;
        QString file;
    };

    // A file of exactly that size is shown as it is in the normal mode, in either state, as Qt's
    // own icon shows it; every other case is that icon's to work out.
    QString fileShownAsIs(QSize size, QIcon::Mode mode) const
    {
        if (mode != QIcon::Normal)
            return {};
        for (const Picture &picture : m_pictures) {
            if (picture.size == size)
                return picture.file;
        }
        return {};
    }

    QIcon stockIcon() const
    {
        QIcon icon;
        for (const Picture &picture : m_pictures)
            icon.addFile(picture.file);
        return icon;
    }

    QList<Picture> m_pictures;
};

} // namespace

QIcon onDemandIcon(const QStringList &pictureFiles)
{
    return QIcon(new OnDemandIconEngine(pictureFiles));
}
