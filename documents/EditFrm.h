#pragma once

#include "TMdiForms.h"

#include <memory>

class TMemo;
namespace Ui {
class TEditForm;
}

// A document window: one text in one editor, a child of the main window's workspace. Closing it
// destroys it; nothing is asked and nothing is saved.
class TEditForm : public TMdiChildForm {
    Q_OBJECT
public:
    TEditForm();
    ~TEditForm() override;

    TMemo *memText;

protected:
    void formClose(TCloseAction &action) override { FormClose(this, action); }

private:
    void FormClose(QObject *sender, TCloseAction &action);

    std::unique_ptr<Ui::TEditForm> ui;
};
