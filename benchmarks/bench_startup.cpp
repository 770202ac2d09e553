// Prints how long the main window takes to be built and first painted, and what one idle refresh
// of the tool buttons' enabled states costs, the check that runs after every batch of events.
//
//     QT_QPA_PLATFORM=offscreen bench_startup

#include "MainFrm.h"
#include "TAction.h"
#include "TApplication.h"
#include "TToolBar.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int startRuns = 10;
constexpr int refreshRuns = 100000;

double millisecondsSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    application.setTitle(QStringLiteral("Scrivlo"));

    double best = 1e9;
    double worst = 0;
    for (int run = 0; run < startRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto *form = application.createForm<TMainForm>();
        form->show();
        if (!QTest::qWaitForWindowExposed(form))
            return 1;
        const double ms = millisecondsSince(timer);
        best = std::min(best, ms);
        worst = std::max(worst, ms);
        if (run + 1 < startRuns)
            delete form;
    }
    std::printf("main window built and shown: best %.1f ms, worst %.1f ms of %d runs "
                "(the first run includes loading fonts and plugins)\n",
                best, worst, startRuns);

    auto *form = qobject_cast<TMainForm *>(application.mainForm());
    QList<TAction *> actions;
    for (TToolButton *button : form->ToolBar1->items()) {
        if (TAction *action = button->boundAction())
            actions.append(action);
    }
    QElapsedTimer timer;
    timer.start();
    for (int run = 0; run < refreshRuns; ++run) {
        for (TAction *action : std::as_const(actions))
            action->update();
    }
    std::printf("idle refresh of the %lld tool buttons' actions: %.2f us\n",
                static_cast<long long>(actions.size()),
                millisecondsSince(timer) * 1000 / refreshRuns);
    return 0;
}
