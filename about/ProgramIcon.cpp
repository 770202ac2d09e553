#include "ProgramIcon.h"

#include <QDirIterator>

QIcon programIcon()
{
    QIcon icon;
    // Every file of the folder is a size of the icon: a name filter would bring in a pattern
    // matcher, whose code alone takes 0.4 MB.
    QDirIterator sizes(QStringLiteral(":/icons"), QDir::Files, QDirIterator::Subdirectories);
    while (sizes.hasNext())
        icon.addFile(sizes.next());
    return icon;
}
