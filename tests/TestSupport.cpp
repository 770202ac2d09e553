#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int pollMs = 10;
constexpr int giveUpAfterPolls = 1000;

void pollForModal(std::function<void(QWidget *)> check, QPointer<QWidget> previous, int pollsLeft)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != previous && modal->isVisible()) {
        check(modal);
        return;
    }
    if (pollsLeft == 0) {
        qWarning("no modal window opened");
        return;
    }
    QTimer::singleShot(
        pollMs, [check, previous, pollsLeft] { pollForModal(check, previous, pollsLeft - 1); });
}

} // namespace

void whenModalShown(std::function<void(QWidget *)> check)
{
    QPointer<QWidget> previous = QApplication::activeModalWidget();
    QTimer::singleShot(0, [check, previous] { pollForModal(check, previous, giveUpAfterPolls); });
}

QList<ShownError> errorsShownBy(const std::function<void()> &work)
{
    QList<ShownError> shown;
    // Every box that opens while the work runs is read and answered with OK.
    QTimer answer;
    answer.setInterval(pollMs);
    QObject::connect(&answer, &QTimer::timeout, [&shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        shown.append({box->text(), box->windowTitle()});
        box->button(QMessageBox::Ok)->click();
    });
    answer.start();
    work();
    return shown;
}
