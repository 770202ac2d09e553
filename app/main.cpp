#include "Exceptions.h"
#include "MainFrm.h"
#include "TApplication.h"
#include "Translations.h"

#include <QFile>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <vector>

namespace {

// The files to open: what the toolkit left of the arguments before "--" once it took its own
// options, and every argument after it. Any other option left before it is reported.
QStringList filesToOpen(TApplication &application, char **afterOptions, char **end)
{
    QStringList files;
    for (const QString &argument : application.arguments().mid(1)) {
        // A lone "-" is no option: a file may have that name.
        if (argument.startsWith(u'-') && argument != u"-")
            application.handleException(
                std::make_exception_ptr(Exception(QStringLiteral("Unknown option ") + argument)));
        else
            files.append(argument);
    }
    for (char **argument = afterOptions; argument < end; ++argument)
        files.append(QFile::decodeName(*argument));
    return files;
}

} // namespace

int main(int argc, char *argv[])
{
    // A save that runs into the file-size limit must fail with a message, not end the program;
    // so must a write to a pipe whose reader has gone.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // The toolkit takes its options (-style, -platform, ...) from anywhere on the command line,
    // so it sees only what comes before "--": after it every argument is a file name.
    char **const end = argv + argc;
    char **const endOfOptions =
        std::find_if(std::min(argv + 1, end), end,
                     [](const char *argument) { return std::strcmp(argument, "--") == 0; });
    std::vector<char *> toolkitArguments(argv, endOfOptions);
    toolkitArguments.push_back(nullptr);
    int toolkitArgumentCount = int(toolkitArguments.size()) - 1;

    TApplication application(toolkitArgumentCount, toolkitArguments.data());
    application.setTitle(QStringLiteral("Scrivlo"));
    installQtTranslations(application);
    const QStringList files = filesToOpen(application, std::min(endOfOptions + 1, end), end);
    try {
        application.createForm<TMainForm>(files);
    } catch (...) {
        return reportStartupFailure(std::current_exception());
    }
    application.run();
    application.destroyOwnedForms();
    return 0;
}
