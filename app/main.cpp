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
    TApplication application(argc, argv);
    application.setTitle(QStringLiteral("Scrivlo"));
    installQtTranslations(application);
    try {
        application.createForm<TMainForm>();
    } catch (...) {
        return reportStartupFailure(std::current_exception());
    }
    application.run();
    application.destroyOwnedForms();
    return 0;
}
