#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the program was asked for on its command line, read before the toolkit starts, so that
// --help, --version and a mistake are answered without a display. The toolkit's own options
// (-platform, -style, ...) are kept for it to take; every other argument is a file to open, and
// after "--" every argument is one.
class CommandLine {
public:
    enum class Request { Edit, Help, Version, Mistake };

    // argv must outlive the object: the toolkit's arguments point into it.
    CommandLine(int argc, char **argv);

    Request request() const { return m_request; }
    // For Mistake: what was wrong, in one line.
    const QString &mistake() const { return m_mistake; }
    // The program's name and the toolkit's options, for the application object, which may take
    // them out of the list as it reads them.
    int &toolkitArgumentCount() { return m_toolkitArgumentCount; }
    char **toolkitArguments() { return m_toolkitArguments.data(); }
    const QStringList &files() const { return m_files; }

    static QString usage();
    static QString version();
    static QString usageHint();

private:
    // Reads the option at argv[index], moving index past its value; false once it is decided
    // that the editor does not start.
    bool readOption(int argc, char **argv, int &index);

    Request m_request = Request::Edit;
    QString m_mistake;
    std::vector<char *> m_toolkitArguments;
    int m_toolkitArgumentCount = 0;
    QStringList m_files;
};

// Answers a request that needs no editor, on standard output or, for a mistake, on standard
// error, and gives the exit status; for Edit it gives none: the editor answers that.
std::optional<int> answerWithoutEditor(const CommandLine &commandLine);
