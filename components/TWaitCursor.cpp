/*
 * Pushes Qt's wait cursor on construction and pops it on destruction.
 */
#include "TWaitCursor.h"

#include <QApplication>
#include <QCursor>

TWaitCursor::TWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    QApplication::restoreOverrideCursor();
}
