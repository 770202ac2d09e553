#pragma once

#include <QFileDialog>
#include <QObject>
#include <QString>

// A file dialog as a component: it keeps its settings and the last choice between uses, and
// each Execute() shows Qt's own file dialog widget with them, modal to the whole application.
//
// The dialog takes one file at a time and does not require the typed name, or its folder, to
// exist: the name is completed to a full path against the folder shown. It refuses, with a
// message of its own, a file that is marked read-only or lies in a write-protected folder.
class TFileDialog : public QObject {
    Q_OBJECT
public:
    QString title() const { return m_title; }
    // An empty title leaves the dialog's own caption.
    void setTitle(const QString &title) { m_title = title; }

    // File types as "|"-separated entries; each entry is both the label in the list of types
    // and the pattern, several patterns separated by ";". "*.*" stands for all files. Without
    // entries the dialog shows no list of types.
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter) { m_filter = filter; }

    // The type the list starts on, counted from 1; a number outside the list means the first.
    // A confirmed choice stores the type that was selected.
    int filterIndex() const { return m_filterIndex; }
    void setFilterIndex(int index) { m_filterIndex = index; }

    // Appended, after a dot, to a confirmed name whose last part has no dot; given without one.
    QString defaultExt() const { return m_defaultExt; }
    void setDefaultExt(const QString &extension) { m_defaultExt = extension; }

    // Where the dialog starts (its folder, and its name in the name box) and, after a
    // confirmed choice, the full path of the chosen file.
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // Shows the dialog and waits for the user; false when the user cancelled, which leaves
    // every property as it was.
    bool Execute();

protected:
    TFileDialog(QFileDialog::AcceptMode mode, QObject *owner);

private:
    QFileDialog::AcceptMode m_mode;
    QString m_title;
    QString m_filter;
    int m_filterIndex = 1;
    QString m_defaultExt;
    QString m_fileName;
};

// Chooses a file to read.
class TOpenDialog : public TFileDialog {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject *owner = nullptr);
};

// Chooses a file to write; an existing file is taken without asking.
class TSaveDialog : public TFileDialog {
    Q_OBJECT
public:
    explicit TSaveDialog(QObject *owner = nullptr);
};
