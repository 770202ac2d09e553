#pragma once

#include <QIcon>
#include <QStringList>

// An icon of picture files, one a size, that decodes a picture when it is asked for and keeps
// none. Qt's own icon decodes every file as it is added and keeps them all; sizes that no file
// has, and the other modes, come from Qt's own icon of the same files, made when asked.
QIcon onDemandIcon(const QStringList &pictureFiles);
