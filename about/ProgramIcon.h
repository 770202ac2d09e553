#pragma once

#include <QIcon>

// The program's window icon at each size of the desktop's icon theme: the square cut from the
// centre of the landscape, the same pictures the desktop shows for the installed program. Given
// the 2:1 landscape itself, the window system would squeeze it into a square.
QIcon programIcon();
