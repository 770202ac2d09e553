#pragma once

#include "TApplication.h"

#include <QTest>

#include <functional>

class QAction;
class QMenu;
class QMessageBox;
class QWidget;
class TextView;

// Runs check on the next modal window that opens, once it is shown, from inside its event loop.
// Returns at once; the check runs later. A dialog left open by a failed check is ended.
void whenModalShown(std::function<void(QWidget *modal)> check);

// Lets the application go idle once, so that the enabled states of the tool buttons' actions are
// recomputed as they are after every batch of events.
void waitForIdleRefresh();

// Where the user's keys go: the control that holds the keyboard focus.
QWidget *focused();

// A whole file's bytes, or "<unreadable>" when it cannot be read.
QByteArray readBytes(const QString &path);
// Writes a file's bytes, replacing what it held; false when that fails.
bool writeBytes(const QString &path, const QByteArray &bytes);

// Chooses an item as the user does: its menu opens, which refreshes its items, then the item is
// clicked if it is not greyed.
void chooseMenuItem(QMenu *menu, QAction *item);

// A message box's text as it shows it, as assistive technology reads its label: text taken for
// markup reads without its tags.
QString textAsShown(const QMessageBox &box);

// The text and state of the error boxes shown while a piece of work runs; each is closed with OK.
struct ShownError {
    QString text;
    QString caption;
    QString asShown;
};
QList<ShownError> errorsShownBy(const std::function<void()> &work);

// Makes exactly `columns` characters of the view's font fit a row, and the view `rows` rows high.
void fitTextView(TextView &view, int columns, int rows);

// A test program whose application object is ours, run on the offscreen platform.
#define SCRIVLO_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TApplication application(argc, argv);                                                      \
        application.setTitle(QStringLiteral("Scrivlo"));                                           \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
