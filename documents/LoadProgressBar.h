#pragma once

#include "FileReading.h"

#include <QElapsedTimer>
#include <QPointer>

#include <functional>

class QProgressBar;
class QWidget;

// Shows in a document window how far the load of its file has come, once the load has taken long
// enough for a person to wonder. The load holds the event loop, so the bar is drawn at once each
// time it moves; it goes with this object, when the text is in or the load has failed.
class LoadProgressBar {
public:
    // Milliseconds since the load began.
    using Clock = std::function<qint64()>;

    // The clock is the load's own time unless one is given.
    explicit LoadProgressBar(QWidget *window, Clock sinceStart = {});
    ~LoadProgressBar();
    LoadProgressBar(const LoadProgressBar &) = delete;
    LoadProgressBar &operator=(const LoadProgressBar &) = delete;

    // What the load tells as it reads.
    LoadProgress progress();

private:
    void tell(qint64 read, qint64 total);
    void place();

    QPointer<QWidget> m_window;
    QElapsedTimer m_started;
    Clock m_sinceStart;
    QPointer<QProgressBar> m_bar;
};
