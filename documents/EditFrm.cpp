/*
 * Fills a plain widget through setupUi first, since memText and the window icon are taken from it
 * before it is shown.
 */
#include "EditFrm.h"

#include "ui_EditFrm.h"

TEditForm::TEditForm()
    : ui(std::make_unique<Ui::TEditForm>())
{
    auto *content = new QWidget;
    ui->setupUi(content);
    memText = ui->memText;
    setWindowIcon(content->windowIcon());
    showInWorkspace(content, memText);
}

TEditForm::~TEditForm() = default;

void TEditForm::FormClose(QObject *, TCloseAction &action)
{
    action = TCloseAction::caFree;
}
