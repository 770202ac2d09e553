#include "TextMarks.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The label's size next to the text's, small enough that a box around it fits in a row.
constexpr qreal labelScale = 0.8;
// Space inside the box either side of the label, and outside it either side, in pixels: marks
// side by side stay apart.
constexpr qreal labelPadding = 2;
constexpr qreal markGap = 1;

constexpr char16_t byteEscapes = 0xDC00;
// Looks of marks kept drawn at most; a text shows a few dozen.
constexpr qsizetype keptLooks = 1024;

// The names of the control characters of ASCII, by their code.
constexpr const char *controlNames[] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
};
constexpr char16_t controlCount = std::size(controlNames);
constexpr char16_t deleteCharacter = 0x7F;
constexpr char16_t lastControl = 0x9F;

bool isLoneSurrogate(const QString &text, qsizetype i)
{
    const QChar unit = text.at(i);
    if (unit.isHighSurrogate())
        return i + 1 == text.size() || !text.at(i + 1).isLowSurrogate();
    if (unit.isLowSurrogate())
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

QString hex(char16_t value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

} // namespace

void TextMarks::setFont(const QFont &font)
{
    m_labelFont = font;
    if (font.pointSizeF() > 0)
        m_labelFont.setPointSizeF(font.pointSizeF() * labelScale);
    else
        m_labelFont.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * labelScale))));
    m_placeholderAdvance = QFontMetricsF(font).horizontalAdvance(QString(QChar(placeholder)));
    m_labelWidths.clear();
    m_drawn.clear();
}

bool TextMarks::isMarked(const QString &text, qsizetype i)
{
    const char16_t unit = text.at(i).unicode();
    if (unit < controlCount)
        return unit != u'\t';
    if (unit >= deleteCharacter && unit <= lastControl)
        return true;
    if (unit == QChar::LineSeparator || unit == QChar::ParagraphSeparator ||
        unit == QChar::ObjectReplacementCharacter)
        return true;
    return QChar::isNonCharacter(unit) || isLoneSurrogate(text, i);
}

QString TextMarks::labelOf(char16_t unit)
{
    if (unit < controlCount)
        return QLatin1String(controlNames[unit]);
    if (unit == deleteCharacter)
        return QStringLiteral("DEL");
    if (unit == QChar::LineSeparator)
        return QStringLiteral("LS");
    if (unit == QChar::ParagraphSeparator)
        return QStringLiteral("PS");
    // With an x, so that the byte FF is not read as the form feed.
    if ((unit & 0xFF00) == byteEscapes)
        return QLatin1Char('x') + hex(unit & 0xFF, 2);
    return hex(unit, 4);
}

qreal TextMarks::labelWidthOf(char16_t unit) const
{
    const auto found = m_labelWidths.constFind(unit);
    if (found != m_labelWidths.cend())
        return *found;
    return *m_labelWidths.insert(unit, QFontMetricsF(m_labelFont).horizontalAdvance(labelOf(unit)));
}

qreal TextMarks::widthOf(char16_t unit) const
{
    // Whole pixels, so that the box's edges fall on them.
    return std::ceil(labelWidthOf(unit) + 2 * labelPadding + 2 * markGap);
}

QList<TextMark> TextMarks::show(QString &text, QList<QTextLayout::FormatRange> &formats) const
{
    QList<TextMark> marks;
    qreal lastWidth = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isMarked(text, i))
            continue;
        const char16_t unit = text.at(i).unicode();
        marks.append({int(i), unit});
        text[i] = QChar(placeholder);
        const qreal width = widthOf(unit);
        // Marks of one width side by side share one format, so that they are one item of the
        // layout and shaped together.
        if (width == lastWidth && formats.last().start + formats.last().length == i) {
            ++formats.last().length;
            continue;
        }
        QTextCharFormat widened;
        widened.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        widened.setFontLetterSpacing(width - m_placeholderAdvance);
        formats.append({int(i), 1, widened});
        lastWidth = width;
    }
    return marks;
}

void TextMarks::draw(QPainter &painter, const QTextLayout &layout, const QList<TextMark> &marks,
                     const QPointF &offset, const QRectF &shown,
                     const QList<QTextLayout::FormatRange> &selections, const Colors &plain,
                     const Colors &selected) const
{
    if (marks.isEmpty())
        return;
    const auto isSelected = [&selections](int column) {
        return std::any_of(selections.cbegin(), selections.cend(), [column](const auto &range) {
            return column >= range.start && column < range.start + range.length;
        });
    };
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (ratio != m_drawnRatio) {
        m_drawn.clear();
        m_drawnRatio = ratio;
    }
    // A picture put between device pixels would be drawn half a pixel off on one side.
    const auto onDevicePixel = [ratio](qreal at) {
        return std::round(at * ratio) / ratio;
    };
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine row = layout.lineAt(i);
        const qreal top = offset.y() + row.y();
        if (top + row.height() <= shown.top())
            continue;
        if (top >= shown.bottom())
            break;
        const int end = row.textStart() + row.textLength();
        auto mark =
            std::lower_bound(marks.cbegin(), marks.cend(), row.textStart(),
                             [](const TextMark &mark, int column) { return mark.column < column; });
        // Where marks stand side by side, one's end is the next one's start.
        int afterColumn = -1;
        qreal after = 0;
        for (; mark != marks.cend() && mark->column < end; ++mark) {
            const qreal before = mark->column == afterColumn ? after : row.cursorToX(mark->column);
            afterColumn = mark->column + 1;
            after = row.cursorToX(afterColumn);
            const Look look{
                mark->unit, isSelected(mark->column) ? selected : plain,
                QSize(int(std::lround((std::abs(after - before) - 2 * markGap) * ratio)),
                      int(std::lround(row.height() * ratio)))};
            painter.drawPixmap(
                QPointF(onDevicePixel(offset.x() + std::min(before, after) + markGap),
                        onDevicePixel(top)),
                drawn(look));
        }
    }
}

// A screenful may hold thousands of marks, of a few looks: each look is drawn once.
const QPixmap &TextMarks::drawn(const Look &look) const
{
    const auto found = m_drawn.constFind(look);
    if (found != m_drawn.cend())
        return *found;
    if (m_drawn.size() >= keptLooks)
        m_drawn.clear();
    QPixmap pixmap(look.pixels);
    pixmap.setDevicePixelRatio(m_drawnRatio);
    pixmap.fill(Qt::transparent);
    if (look.pixels.isEmpty())
        return *m_drawn.insert(look, pixmap);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(m_labelFont);
    // The box's straight edges lie between device pixels, where they are sharp at any scale.
    const auto inDevicePixels = [this](qreal length) {
        return std::floor(length * m_drawnRatio) / m_drawnRatio;
    };
    const QSizeF place = QSizeF(look.pixels) / m_drawnRatio;
    // Labels are capitals and digits: the box holds their height, not the font's.
    const qreal capitals = metrics.capHeight();
    const qreal height = inDevicePixels(
        std::min(place.height() - 2 * markGap, std::ceil(capitals) + 2 * labelPadding + 2));
    const QRectF box(0, inDevicePixels((place.height() - height) / 2), place.width(), height);
    const qreal radius = height / 4;
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.colors.box);
    painter.drawRoundedRect(box, radius, radius);
    painter.setPen(look.colors.label);
    painter.setFont(m_labelFont);
    const QString label = labelOf(look.unit);
    painter.drawText(QPointF(box.center().x() - metrics.horizontalAdvance(label) / 2,
                             box.center().y() + capitals / 2),
                     label);
    painter.end();
    return *m_drawn.insert(look, pixmap);
}
