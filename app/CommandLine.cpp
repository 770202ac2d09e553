/*
 * Sorts the arguments into file names, options kept for the toolkit and a request, then answers
 * the requests that need no editor. The constructor walks argv once and hands each option to
 * readOption(), which either stores it or sets the request that ends the walk.
 * answerWithoutEditor() turns that request into text and an exit status. A failed write of the
 * help or version text changes the status from 0 to 1.
 */
#include "CommandLine.h"

#include "CodePage.h"
#include "FileNames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const QString programName = QStringLiteral("scrivlo");

// The toolkit's options that the program passes on. The toolkit reads each with one dash or two;
// those that take a value take it from the next argument, the style ones also after "=".
struct ToolkitOption {
    // Spelled without dashes, since readOption() skips them before it compares.
    const char *name;
    bool takesValue;
    bool takesValueAfterEquals;
};
constexpr ToolkitOption toolkitOptions[] = {
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"qwindowicon", true, false},
    {"qwindowtitle", true, false},
    {"session", true, false},
    {"display", true, false},
    {"geometry", true, false},
    {"style", true, true},
    {"stylesheet", true, true},
    {"reverse", false, false},
    {"widgetcount", false, false},
};

bool isOption(const char *argument)
{
    // A lone "-" is no option: a file may have that name.
    return argument[0] == '-' && argument[1] != '\0';
}

// False when the text could not be written all, as to a full disk. The terminal reads it in the
// system code page, which gives an argument quoted in it its own bytes back.
bool print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = CodePage::system().encode(text);
    // The flush belongs to the check: the stream may only buffer the bytes, and a full disk then
    // shows up when they are flushed.
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) ==
               size_t(bytes.size()) &&
           std::fflush(stream) == 0;
}

int answered(bool written)
{
    if (written)
        return 0;
    // Taken before anything else runs, since the encoding and printing below may change errno.
    const int error = errno;
    print(stderr, QStringLiteral("%1: write error: %2\n")
                      .arg(programName, CodePage::system().decode(std::strerror(error))));
    return 1;
}

} // namespace

CommandLine::CommandLine(int argc, char **argv)
{
    m_toolkitArguments.push_back(argc > 0 ? argv[0] : nullptr);
    bool filesOnly = false;
    for (int index = 1; index < argc; ++index) {
        const char *argument = argv[index];
        // filesOnly is tested first, so after "--" an argument such as "-h", or a second "--", is
        // a file name.
        if (filesOnly || !isOption(argument))
            m_files.append(FileNames::nameOf(argument));
        else if (std::strcmp(argument, "--") == 0)
            filesOnly = true;
        else if (!readOption(argc, argv, index))
            break;
    }
    // Counted before the closing null is added, to keep the form of main's own arguments:
    // argv[argc] is null and not part of the count.
    m_toolkitArgumentCount = int(m_toolkitArguments.size());
    m_toolkitArguments.push_back(nullptr);
}

bool CommandLine::readOption(int argc, char **argv, int &index)
{
    const char *argument = argv[index];
    // The first option that decides wins, as false ends the walk: "-v -h" shows the version.
    if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
        m_request = Request::Help;
        return false;
    }
    if (std::strcmp(argument, "-v") == 0 || std::strcmp(argument, "--version") == 0) {
        m_request = Request::Version;
        return false;
    }
    // Both "-style" and "--style" leave "style".
    const char *name = argument + (argument[1] == '-' ? 2 : 1);
    for (const ToolkitOption &option : toolkitOptions) {
        const std::size_t length = std::strlen(option.name);
        if (std::strncmp(name, option.name, length) != 0)
            continue;
        // "-style=fusion" is passed on whole, as one argument.
        if (name[length] == '=' && option.takesValueAfterEquals) {
            m_toolkitArguments.push_back(argv[index]);
            return true;
        }
        // Only the start matched: "platform" also begins "platformtheme", so the search goes on
        // and the table's order does not matter. "-platform=x" matches no entry and ends as
        // unknown.
        if (name[length] != '\0')
            continue;
        m_toolkitArguments.push_back(argv[index]);
        if (!option.takesValue)
            return true;
        if (index + 1 == argc) {
            m_request = Request::Mistake;
            m_mistake = QStringLiteral("%1: option %2 needs a value")
                            .arg(programName, FileNames::nameOf(argument));
            return false;
        }
        // The next argument is the value whatever it looks like: in "-style --help", "--help" is
        // the style. Moving index keeps the constructor from reading it again.
        m_toolkitArguments.push_back(argv[++index]);
        return true;
    }
    m_request = Request::Mistake;
    m_mistake =
        QStringLiteral("%1: unknown option %2").arg(programName, FileNames::nameOf(argument));
    return false;
}

QString CommandLine::usage()
{
    return QStringLiteral(
               "Usage: %1 [OPTION]... [--] [FILE]...\n"
               "Edit plain-text files, each in a document window of its own.\n"
               "\n"
               "  -h, --help     show this help and exit\n"
               "  -v, --version  show the version and exit\n"
               "  --             take every argument after it as a file name\n"
               "\n"
               "The toolkit's options -platform, -style, -stylesheet, -reverse, -display,\n"
               "-geometry, -session and the like are passed on to it.\n"
               "A file that does not exist yet opens as an empty document of that name;\n"
               "without files the program starts with a new document, Untitled1.\n")
        .arg(programName);
}

QString CommandLine::version()
{
    // SCRIVLO_VERSION must be a string literal, as it is joined to the text at compile time.
    return QStringLiteral("Scrivlo " SCRIVLO_VERSION);
}

QString CommandLine::usageHint()
{
    return QStringLiteral("Try '%1 --help' for more information.").arg(programName);
}

std::optional<int> answerWithoutEditor(const CommandLine &commandLine)
{
    switch (commandLine.request()) {
    case CommandLine::Request::Edit:
        return std::nullopt;
    case CommandLine::Request::Help:
        return answered(print(stdout, CommandLine::usage()));
    case CommandLine::Request::Version:
        return answered(print(stdout, CommandLine::version() + u'\n'));
    case CommandLine::Request::Mistake:
        // The result of print() is not needed: the status is 1 either way.
        print(stderr, commandLine.mistake() + u'\n' + CommandLine::usageHint() + u'\n');
        return 1;
    }
    return 1;
}
