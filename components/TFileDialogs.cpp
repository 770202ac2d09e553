#include "TFileDialogs.h"

#include "FileNames.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Qt's form of a file type, "label (patterns)"; the dialog shows the label alone.
QStringList nameFilters(const QString &filter)
{
    QStringList filters;
    for (const QString &entry : filter.split(u'|', Qt::SkipEmptyParts)) {
        QStringList patterns;
        for (const QString &pattern : entry.split(u';', Qt::SkipEmptyParts)) {
            // Where these filters come from, "*.*" also matches names without a dot.
            const QString trimmed = pattern.trimmed();
            patterns.append(trimmed == "*.*"_L1 ? u"*"_s : trimmed);
        }
        filters.append(entry + " ("_L1 + patterns.join(u' ') + u')');
    }
    return filters;
}

QString withDefaultExt(const QString &path, const QString &defaultExt)
{
    if (defaultExt.isEmpty() || path.sliced(path.lastIndexOf(u'/') + 1).contains(u'.'))
        return path;
    return path + u'.' + defaultExt;
}

// The name as typed, relative to the folder shown unless it is absolute or starts at home.
QString completedPath(const QString &typed, const QString &folder)
{
    QString path = typed;
    if (path == u'~' || path.startsWith("~/"_L1))
        path.replace(0, 1, FileNames::homeFolder());
    if (!path.startsWith(u'/'))
        path = folder + u'/' + path;
    return QDir::cleanPath(path);
}

// Read-only means the owner may not write: root's access() would call every file writable.
bool writeProtected(const QString &path)
{
    return FileNames::exists(path) && !FileNames::ownerMayWrite(path);
}

QString refusal(const QString &path)
{
    if (writeProtected(path))
        return u"%1 is read-only.\nChoose another file."_s.arg(QDir::toNativeSeparators(path));
    const QString folder = path.left(std::max(qsizetype(1), path.lastIndexOf(u'/')));
    if (FileNames::isFolder(folder) && writeProtected(folder)) {
        return u"%1 is in a write-protected folder.\nChoose another folder."_s.arg(
            QDir::toNativeSeparators(path));
    }
    return {};
}

struct StartPlace {
    // As Qt's dialog names it.
    QString folder;
    // As this program names it.
    QString name;
};

// A folder that is gone, or that Qt's dialog cannot show because its name is no UTF-8, is shown
// by its nearest parent that it can, the rest of the path in the name box, so that confirming at
// once gives back the same file.
StartPlace startPlace(const QString &fileName)
{
    const QString path = completedPath(fileName, FileNames::workingFolder());
    qsizetype cut = fileName.isEmpty() ? path.size() : path.lastIndexOf(u'/');
    while (cut > 0) {
        const QString folder = path.left(cut);
        const QString shown = FileNames::toolkitName(folder);
        if (!shown.isEmpty() && FileNames::isFolder(folder))
            return {shown, path.mid(cut + 1)};
        cut = path.lastIndexOf(u'/', cut - 1);
    }
    return {u"/"_s, path.sliced(1)};
}

// Qt's dialog keeps its state, among it the folders visited, in the settings that all of the
// user's Qt programs share in their home, and writes them whenever a dialog closes. This program
// keeps nothing between runs: its dialogs keep their state in a folder of the run's own, which
// goes when the run ends, and where no such folder can be made, nowhere (no file is made inside
// a device).
void keepDialogStateForThisRun()
{
    static const QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       folder.isValid() ? folder.path() : u"/dev/null"_s);
}

// Qt's own widget dialog, deciding for itself what a confirmed name means. Its parts are found
// by the names Qt gives them; a part that another Qt release names otherwise is done without,
// through the dialog's public interface.
class FileDialog : public QFileDialog {
public:
    FileDialog(QWidget *parent, AcceptMode mode, const QString &defaultExt)
        : QFileDialog(parent)
        , m_defaultExt(defaultExt)
    {
        setOptions(DontUseNativeDialog | DontConfirmOverwrite | HideNameFilterDetails);
        setAcceptMode(mode);
        setFileMode(AnyFile);
        setWindowModality(Qt::ApplicationModal);
        setSizeGripEnabled(true);
        m_nameBox = findChild<QLineEdit *>(u"fileNameEdit"_s);
        m_types = findChild<QComboBox *>(u"fileTypeCombo"_s);
        if (const auto *buttons = findChild<QDialogButtonBox *>(u"buttonBox"_s)) {
            m_acceptButton = buttons->button(mode == AcceptOpen ? QDialogButtonBox::Open
                                                                : QDialogButtonBox::Save);
        }
        // Qt enables the button from the file list's selection, which can keep a row that the
        // typed name no longer names; here any typed name can be confirmed.
        if (m_nameBox && m_acceptButton) {
            m_acceptButton->installEventFilter(this);
            connect(m_nameBox, &QLineEdit::textChanged, this, &FileDialog::updateAcceptButton);
        }
        connect(this, &QFileDialog::currentChanged, this,
                [this](const QString &path) { m_current = path; });
    }

    void setName(const QString &name)
    {
        if (m_nameBox)
            m_nameBox->setText(name);
        else
            selectFile(name);
    }

    void hideFileTypes()
    {
        if (m_types)
            m_types->hide();
        if (auto *label = findChild<QWidget *>(u"fileTypeLabel"_s))
            label->hide();
    }

    int fileTypeIndex() const
    {
        if (m_types)
            return m_types->currentIndex();
        // Qt gives the selected type as the list shows it, which is without its patterns.
        const QString selected = selectedNameFilter();
        const QStringList filters = nameFilters();
        const auto found = std::find_if(filters.cbegin(), filters.cend(), [&](const QString &f) {
            return f == selected || f.startsWith(selected + " ("_L1);
        });
        return found == filters.cend() ? 0 : int(found - filters.cbegin());
    }

    QString chosen() const { return m_chosen; }

    // Qt would refuse a name in a folder that does not exist and knows nothing of read-only
    // files; here the name typed is taken as it is, completed against the folder shown.
    void accept() override
    {
        const QString typed = typedName();
        if (typed.isEmpty())
            return;
        QString path = namedPath(typed);
        if (!FileNames::isFolder(path))
            path = withDefaultExt(path, m_defaultExt);
        if (FileNames::isFolder(path)) {
            // A folder whose name is no UTF-8 cannot be shown: the dialog stays where it is.
            const QString shown = FileNames::toolkitName(path);
            if (!shown.isEmpty()) {
                setDirectory(shown);
                setName(QString());
            }
            return;
        }
        const QString reason = refusal(path);
        if (!reason.isEmpty()) {
            QMessageBox::warning(this, windowTitle(), reason);
            return;
        }
        m_chosen = path;
        QDialog::accept();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_acceptButton && event->type() == QEvent::EnabledChange)
            updateAcceptButton();
        return QFileDialog::eventFilter(watched, event);
    }

private:
    void updateAcceptButton() { m_acceptButton->setEnabled(!m_nameBox->text().isEmpty()); }

    // The file that the typed name stands for, as this program names it. Qt's dialog lists and
    // completes the names it reads as UTF-8, which in another code page may read as other names:
    // the row the user picked is the file itself, and a listed name that names no file in the
    // code page is the listed file.
    QString namedPath(const QString &typed) const
    {
        if (!m_current.isEmpty() && directory().absoluteFilePath(typed) == m_current)
            return FileNames::fromToolkitName(m_current);
        const QString folder = FileNames::fromToolkitName(directory().absolutePath());
        const QString path = completedPath(typed, folder);
        if (FileNames::exists(path))
            return path;
        const QString listed = completedPath(FileNames::fromToolkitName(typed), folder);
        return FileNames::exists(listed) ? listed : path;
    }

    // Without its name box the dialog still tells the name typed, completed to a full path.
    QString typedName() const { return m_nameBox ? m_nameBox->text() : selectedFiles().value(0); }

    QString m_defaultExt;
    QLineEdit *m_nameBox = nullptr;
    QComboBox *m_types = nullptr;
    QPushButton *m_acceptButton = nullptr;
    // The file of the list's current row, as Qt names it.
    QString m_current;
    QString m_chosen;
};

} // namespace

TFileDialog::TFileDialog(QFileDialog::AcceptMode mode, QObject *owner)
    : QObject(owner)
    , m_mode(mode)
{}

bool TFileDialog::Execute()
{
    QPointer<QWidget> previous = QApplication::activeWindow();
    keepDialogStateForThisRun();
    QPointer<FileDialog> dialog = new FileDialog(previous, m_mode, m_defaultExt);
    if (!m_title.isEmpty())
        dialog->setWindowTitle(m_title);
    const QStringList filters = nameFilters(m_filter);
    if (filters.isEmpty()) {
        dialog->hideFileTypes();
    } else {
        dialog->setNameFilters(filters);
        const bool listed = m_filterIndex >= 1 && m_filterIndex <= filters.size();
        dialog->selectNameFilter(filters.at(listed ? m_filterIndex - 1 : 0));
    }
    const StartPlace start = startPlace(m_fileName);
    dialog->setDirectory(start.folder);
    dialog->setName(start.name);

    const bool confirmed = dialog->exec() == QDialog::Accepted;
    // The dialog goes with its parent window, should that be destroyed while it is open.
    if (!dialog)
        return false;
    if (confirmed) {
        m_fileName = dialog->chosen();
        if (!filters.isEmpty())
            m_filterIndex = dialog->fileTypeIndex() + 1;
    }
    delete dialog;
    // Not every platform gives the activation back to the window the dialog came from.
    if (previous)
        previous->activateWindow();
    return confirmed;
}

TOpenDialog::TOpenDialog(QObject *owner)
    : TFileDialog(QFileDialog::AcceptOpen, owner)
{}

TSaveDialog::TSaveDialog(QObject *owner)
    : TFileDialog(QFileDialog::AcceptSave, owner)
{}
