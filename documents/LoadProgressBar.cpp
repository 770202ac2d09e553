#include "LoadProgressBar.h"

#include <QProgressBar>

namespace {

// A load that ends sooner than this shows nothing: the wait cursor says enough.
constexpr qint64 showAfterMs = 500;
constexpr int percent = 100;

} // namespace

LoadProgressBar::LoadProgressBar(QWidget *window, Clock sinceStart)
    : m_window(window)
    , m_sinceStart(std::move(sinceStart))
{
    m_started.start();
    if (!m_sinceStart)
        m_sinceStart = [this] {
            return m_started.elapsed();
        };
}

LoadProgressBar::~LoadProgressBar()
{
    delete m_bar;
}

LoadProgress LoadProgressBar::progress()
{
    return [this](qint64 read, qint64 total) {
        tell(read, total);
    };
}

void LoadProgressBar::tell(qint64 read, qint64 total)
{
    if (!m_window || total <= 0)
        return;
    if (!m_bar) {
        if (m_sinceStart() < showAfterMs)
            return;
        m_bar = new QProgressBar(m_window);
        m_bar->setObjectName(QStringLiteral("loadProgress"));
        m_bar->setRange(0, percent);
        place();
        m_bar->raise();
        m_bar->show();
    }
    // A progress bar draws itself at once, without the event loop, when its look changes.
    m_bar->setValue(int(read * percent / total));
}

// Across the middle of the window, two thirds of its width.
void LoadProgressBar::place()
{
    const QRect area = m_window->rect();
    const int height = m_bar->sizeHint().height();
    const int width = area.width() * 2 / 3;
    m_bar->setGeometry(area.left() + (area.width() - width) / 2,
                       area.top() + (area.height() - height) / 2, width, height);
}
