#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// File names as the file system holds them: bytes, read in the system code page as the contents
// of files are, a byte that is no text kept as U+DC00 + byte. So every name that is found on the
// disk, given on the command line or chosen in a dialog comes back as its own bytes.
//
// Qt's file classes and dialogs read every name as UTF-8, whatever the locale, and leave out of
// their listings a name that is not; names go to them and come back from them only through
// toolkitName() and fromToolkitName().
namespace FileNames {

// The bytes of a name; empty where it holds a NUL or a character the code page lacks, which no
// file can be named by.
QByteArray bytesOf(const QString &name);
QString nameOf(QByteArrayView bytes);

QString workingFolder();
// The folder that "~" stands for.
QString homeFolder();

// Whether the name is that of a file or a folder (links followed).
bool isFile(const QString &name);
bool isFolder(const QString &name);
bool exists(const QString &name);
// Whether the owner of the file or folder may write it.
bool ownerMayWrite(const QString &name);

// The name as Qt's file classes and dialogs spell it; empty where they cannot name it, its bytes
// being no UTF-8.
QString toolkitName(const QString &name);
// A name that Qt's file classes or dialogs gave, as this program names the same bytes.
QString fromToolkitName(const QString &name);

} // namespace FileNames
