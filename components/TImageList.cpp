/*
 * Cuts one horizontal strip image into equally sized icons, which are then fetched by position.
 */
#include "TImageList.h"

#include "Exceptions.h"

#include <QPixmap>

TImageList::TImageList(const QString &stripPath, QSize imageSize, QObject *owner)
    : QObject(owner)
    , m_imageSize(imageSize)
{
    const QPixmap strip(stripPath);
    if (strip.isNull() || strip.height() != imageSize.height())
        throw EInvalidOperation(QStringLiteral("Invalid image list %1").arg(stripPath));
    // A remainder narrower than one icon is dropped: a 70-pixel strip at width 16 gives 4 icons.
    for (int x = 0; x + imageSize.width() <= strip.width(); x += imageSize.width())
        m_icons.append(QIcon(strip.copy(QRect(QPoint(x, 0), imageSize))));
}

QIcon TImageList::icon(int index) const
{
    return m_icons.value(index);
}
