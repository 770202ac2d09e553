#include "AboutFrm.h"

#include "ProgramIcon.h"
#include "TApplication.h"
#include "TButton.h"
#include "ui_AboutFrm.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

#include <iterator>

namespace {

// Where the dialog opens: the top-left corner of its frame, as the window system places a window
// that is moved before it is shown. The window system keeps the client area at the designed size.
constexpr QPoint designedPlace{268, 173};

constexpr Qt::WindowFlags dialogFrame = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

const QString landscapePicture = QStringLiteral(":/images/landscape.png");

constexpr int dialogFontHeight = 13;
constexpr int dialogFontWeight = 40;
constexpr int bannerFontHeight = 27;
constexpr int bannerFontWeight = 75;

// Weights of the classic font scale run from 0 to 99, with Light at 25, Normal at 50 and Bold at
// 75; between those marks the scale is read as linear onto Qt's weights.
QFont::Weight qtWeight(int classicWeight)
{
    struct Mark {
        int classic;
        int qt;
    };
    constexpr Mark marks[] = {{0, QFont::Thin},
                              {25, QFont::Light},
                              {50, QFont::Normal},
                              {75, QFont::Bold},
                              {99, QFont::Black}};
    for (std::size_t i = 1; i < std::size(marks); ++i) {
        const Mark &low = marks[i - 1];
        const Mark &high = marks[i];
        if (classicWeight <= high.classic) {
            const int span = high.classic - low.classic;
            return QFont::Weight(low.qt +
                                 (classicWeight - low.classic) * (high.qt - low.qt) / span);
        }
    }
    return QFont::Black;
}

// The dialog's face is seldom installed here: Liberation Sans, close to it in shape and width,
// stands in, and failing that whatever sans serif face the system has.
QFont dialogFace(int pixelHeight, int classicWeight)
{
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setFamilies({font.family(), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setWeight(qtWeight(classicWeight));
    return font;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, colour);
    widget->setPalette(palette);
}

} // namespace

TAboutForm::TAboutForm(QWidget *parent)
    : QDialog(parent, dialogFrame)
    , ui(std::make_unique<Ui::TAboutForm>())
{
    ui->setupUi(this);
    Button1 = ui->Button1;
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    Label3 = ui->Label3;
    Label4 = ui->Label4;
    Label5 = ui->Label5;
    Label6 = ui->Label6;
    Label7 = ui->Label7;
    Label8 = ui->Label8;
    Label9 = ui->Label9;
    Label10 = ui->Label10;
    Label11 = ui->Label11;

    setWindowIcon(programIcon());
    setWindowModality(Qt::ApplicationModal);
    setFont(dialogFace(dialogFontHeight, dialogFontWeight));
    setTextColour(this, Qt::black);

    // The picture lies at its own size under the banner from its top-left corner; the toolkit
    // tiles a background brush from the widget's origin.
    Label4->setFont(dialogFace(bannerFontHeight, bannerFontWeight));
    QPalette banner = Label4->palette();
    banner.setBrush(QPalette::Window, QPixmap(landscapePicture));
    Label4->setPalette(banner);
    Label4->setAutoFillBackground(true);

    // The field labels fit themselves to their captions in the dialog's font.
    for (QLabel *label :
         {Label1, Label2, Label3, Label5, Label6, Label7, Label8, Label9, Label10, Label11})
        label->adjustSize();

    connect(Button1, &QAbstractButton::clicked, this, [this] { Button1Click(Button1); });
    Button1->setFocus();
    move(designedPlace);
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::Button1Click(QObject *)
{
    close();
}

void TAboutForm::closeEvent(QCloseEvent *event)
{
    // The toolkit's dialog would end with its own rejected value.
    if (isVisible())
        done(mrCancel);
    event->accept();
}

// The dialog has no cancel button, so Esc is not its key: the toolkit's dialog would reject.
void TAboutForm::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowAboutBox()
{
    TApplication *application = TApplication::instance();
    QPointer<TAboutForm> form = new TAboutForm(application->mainForm());
    application->own(form);
    form->exec();
    // Closing the main window from the dialog (Esc) may have taken the dialog with it.
    delete form.data();
}
