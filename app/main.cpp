#include "MainFrm.h"
#include "TApplication.h"
#include "Translations.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    installQtTranslations(application);
    application.setTitle(QStringLiteral("Scrivlo"));
    try {
        application.createForm<TMainForm>();
    } catch (...) {
        return reportStartupFailure(std::current_exception());
    }
    application.run();
    application.destroyOwnedForms();
    return 0;
}
