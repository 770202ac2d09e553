#include "ProgramIcon.h"

#include "OnDemandIcon.h"

#include <QDirIterator>

QIcon programIcon()
{
    // Every file of the folder is a size of the icon: a name filter would bring in a pattern
    // matcher, whose code alone takes 0.4 MB.
    QStringList sizes;
    QDirIterator files(QStringLiteral(":/icons"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        sizes.append(files.next());
    // The window system takes the icon once, at every size, when the window is made: decoded for
    // good, the pictures would take a third of a megabyte for nothing.
    return onDemandIcon(sizes);
}
