#include "TestSupport.h"

#include "TextView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

namespace {

constexpr int pollMs = 10;
constexpr int giveUpAfterPolls = 1000;

void pollForModal(std::function<void(QWidget *)> check, QPointer<QWidget> previous, int pollsLeft)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != previous && modal->isVisible()) {
        QPointer<QWidget> shown = modal;
        check(modal);
        // A failed check leaves the dialog open; end it so that the test can report.
        if (shown && shown->isVisible() && QTest::currentTestFailed()) {
            if (auto *dialog = qobject_cast<QDialog *>(shown.data()))
                dialog->done(0);
        }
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

void waitForIdleRefresh()
{
    // Only a loop that blocks goes idle; the waits of the test macros only poll.
    QSignalSpy idle(TApplication::instance(), &TApplication::idle);
    QCoreApplication::postEvent(TApplication::instance(), new QEvent(QEvent::User));
    QVERIFY(idle.wait(1000));
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

void chooseMenuItem(QMenu *menu, QAction *item)
{
    emit menu->aboutToShow();
    item->trigger();
    emit menu->aboutToHide();
}

QString textAsShown(const QMessageBox &box)
{
    for (QLabel *label : box.findChildren<QLabel *>()) {
        if (label->text() != box.text())
            continue;
        QAccessibleInterface *readable = QAccessible::queryAccessibleInterface(label);
        return readable ? readable->text(QAccessible::Name) : QStringLiteral("<unreadable>");
    }
    return QStringLiteral("<no label>");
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
        shown.append({box->text(), box->windowTitle(), textAsShown(*box)});
        box->button(QMessageBox::Ok)->click();
    });
    answer.start();
    work();
    return shown;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return file.readAll();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

void fitTextView(TextView &view, int columns, int rows)
{
    const QFontMetricsF metrics(view.font());
    const int width = int(2 * TextView::margin + (columns + 0.5) * metrics.horizontalAdvance(u'x'));
    const int height = int(2 * TextView::margin + (rows + 0.5) * metrics.height());
    // The scroll bar comes and goes with the height: size twice.
    for (int i = 0; i < 2; ++i) {
        view.resize(view.width() - view.viewport()->width() + width,
                    view.height() - view.viewport()->height() + height);
        QApplication::processEvents();
    }
    QCOMPARE(view.viewport()->width(), width);
}
