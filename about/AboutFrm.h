#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class TButton;
namespace Ui {
class TAboutForm;
}

// The About dialog: the product banner over a strip of the landscape picture, the author's
// details and the release date, with one OK button. It has no cancel button, so Esc is not its
// key; whichever way it is closed, its result is the cancel value.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);
    ~TAboutForm() override;

    // The modal result of every way of closing the dialog.
    static constexpr int mrCancel = 2;

    TButton *Button1;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9,
        *Label10, *Label11;

    void Button1Click(QObject *sender);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::TAboutForm> ui;
};

// Shows a fresh About dialog modally, owned by the application and in front of its main window,
// and destroys it as soon as it has been closed.
void ShowAboutBox();
