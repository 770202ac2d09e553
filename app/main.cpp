#include "CommandLine.h"
#include "Exceptions.h"
#include "MainFrm.h"
#include "TApplication.h"
#include "Translations.h"

#include <csignal>

int main(int argc, char *argv[])
{
    // A save that runs into the file-size limit must fail with a message, not end the program;
    // so must a write to a pipe whose reader has gone.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // Read before the toolkit starts: --help, --version and a mistake need no display.
    CommandLine commandLine(argc, argv);
    if (const std::optional<int> status = answerWithoutEditor(commandLine))
        return *status;

    TApplication application(commandLine.toolkitArgumentCount(), commandLine.toolkitArguments());
    application.setTitle(QStringLiteral("Scrivlo"));
    // Wayland has no window icons: the desktop shows the entry's name and icon for the windows
    // whose app id names the entry.
    application.setDesktopFileName(QStringLiteral("io.github.scrivlo.scrivlo"));
    installQtTranslations(application);
    try {
        application.createForm<TMainForm>(commandLine.files());
    } catch (...) {
        return reportStartupFailure(std::current_exception());
    }
    application.run();
    application.destroyOwnedForms();
    return 0;
}
