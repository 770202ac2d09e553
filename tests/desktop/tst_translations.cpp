/*
 * Checks which language Qt's own texts appear in once installQtTranslations has run, both in the
 * open and save dialogs and in the text view's context menu. A data row pairs a dialog kind with
 * the five texts expected of it; the test keeps the installer's result in m_translator, then runs
 * a real dialog modally, reads it and cancels it. Each test skips itself unless the system locale
 * suits it, so the Russian tests and the C locale test cannot all run in one process. Translator
 * and temporary directory last for one row only.
 */
#include "TFileDialogs.h"
#include "TestSupport.h"
#include "TextView.h"
#include "Translations.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

enum class Kind { Open, Save };

// What a file dialog says of its own, in the order: the folder list's label, the name box's
// label, the type list's label, the confirming button, the cancelling button.
QStringList dialogTexts(QWidget *dialog, Kind kind)
{
    // A missing label yields a placeholder text, so the comparison fails naming the widget instead
    // of dereferencing null.
    auto label = [dialog](const QString &name) {
        const auto *label = dialog->findChild<QLabel *>(name);
        return label ? label->text() : u"(no label %1)"_s.arg(name);
    };
    const auto *buttons = dialog->findChild<QDialogButtonBox *>(u"buttonBox"_s);
    // One entry can never equal the five expected ones, so the row fails with this text in the
    // output.
    if (!buttons)
        return {u"(no buttons)"_s};
    // button() gives null when the box lacks that standard button, hence the checks below. Asking
    // for Save in an open dialog would find none.
    const QPushButton *accept =
        buttons->button(kind == Kind::Open ? QDialogButtonBox::Open : QDialogButtonBox::Save);
    const QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
    return {label(u"lookInLabel"_s), label(u"fileNameLabel"_s), label(u"fileTypeLabel"_s),
            accept ? accept->text() : u"(no confirming button)"_s,
            cancel ? cancel->text() : u"(no cancelling button)"_s};
}

// Shared by the two tests that expect no translator, where Qt falls back to its English source
// texts. The ampersands are mnemonic marks, which text() keeps.
void addEnglishRows()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("open dialog") << Kind::Open
                                 << QStringList{u"Look in:"_s, u"File &name:"_s,
                                                u"Files of type:"_s, u"&Open"_s, u"Cancel"_s};
    QTest::newRow("save dialog") << Kind::Save
                                 << QStringList{u"Look in:"_s, u"File &name:"_s,
                                                u"Files of type:"_s, u"&Save"_s, u"Cancel"_s};
}

} // namespace

Q_DECLARE_METATYPE(Kind)

// Qt's own texts in the program's dialogs follow the system locale once its translation is
// installed; the program's own texts are not part of it.
class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void russianSystem_data();
    void russianSystem();
    void missingTranslations_data() { addEnglishRows(); }
    void missingTranslations();
    void untranslatedSystem_data() { addEnglishRows(); }
    void untranslatedSystem();
    void russianEditorMenu();

private:
    // Shows the dialog as the program does, reads what it says and leaves it by its Cancel
    // button, as a user would.
    QStringList textsShown(Kind kind);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Owned here and deleted in cleanup(); null whenever nothing was installed.
    QTranslator *m_translator = nullptr;
    int m_topLevelsBefore = 0;
};

// Qt Test calls this before every data row, not just once per test function, so each row starts
// with an empty directory and its own window count.
void TestTranslations::init()
{
    m_topLevelsBefore = int(QApplication::topLevelWidgets().size());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestTranslations::cleanup()
{
    // Destroying a QTranslator also removes it from the application, so the next row starts
    // untranslated. The pointer must be cleared as well: a following row that skips before
    // installing anything would otherwise have it deleted twice.
    delete m_translator;
    m_translator = nullptr;
    m_dir.reset();
    // A dialog, editor or menu left behind by the row shows up here as an extra top-level window.
    QCOMPARE(int(QApplication::topLevelWidgets().size()), m_topLevelsBefore);
}

QStringList TestTranslations::textsShown(Kind kind)
{
    std::unique_ptr<TFileDialog> dialog;
    if (kind == Kind::Open)
        dialog = std::make_unique<TOpenDialog>();
    else
        dialog = std::make_unique<TSaveDialog>();
    dialog->setFileName(m_dir->filePath(u"a.txt"_s));
    QStringList texts;
    bool shown = false;
    // Has to be arranged before Execute(), which returns only when the dialog is closed. The
    // lambda runs inside that call, so the locals it captures by reference are still alive. A
    // failing QVERIFY in it leaves the lambda, not textsShown().
    whenModalShown([&](QWidget *modal) {
        shown = true;
        texts = dialogTexts(modal, kind);
        auto *buttons = modal->findChild<QDialogButtonBox *>(u"buttonBox"_s);
        QVERIFY(buttons);
        QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    const bool confirmed = dialog->Execute();
    // Without this, a dialog that never appeared would return an empty list with no hint why. The
    // single entry fails the comparison and says what went wrong.
    if (!shown || confirmed)
        return {u"(the dialog was not shown and cancelled)"_s};
    return texts;
}

void TestTranslations::russianSystem_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("open dialog") << Kind::Open
                                 << QStringList{u"Перейти к:"_s, u"&Имя файла:"_s,
                                                u"Типы файлов:"_s, u"&Открыть"_s, u"Отмена"_s};
    QTest::newRow("save dialog") << Kind::Save
                                 << QStringList{u"Перейти к:"_s, u"&Имя файла:"_s,
                                                u"Типы файлов:"_s, u"&Сохранить"_s, u"Отмена"_s};
}

void TestTranslations::russianSystem()
{
    if (QLocale::system().language() != QLocale::Russian)
        QSKIP("needs a Russian system locale (tests/desktop/in_russian_locale.sh gives one)");
    QFETCH(Kind, kind);
    QFETCH(QStringList, expected);

    // Comes before textsShown(), because the dialog built there picks up its texts from the
    // translators installed by then.
    m_translator = installQtTranslations(*TApplication::instance());
    QVERIFY(m_translator);
    QCOMPARE(textsShown(kind), expected);
}

void TestTranslations::missingTranslations()
{
    if (QLocale::system().language() != QLocale::Russian)
        QSKIP("needs a Russian system locale (tests/desktop/in_russian_locale.sh gives one)");
    QFETCH(Kind, kind);
    QFETCH(QStringList, expected);

    // The temporary directory is empty, so no translation is found in it even though the system is
    // Russian; the dialogs must then still work, in English.
    m_translator = installQtTranslations(*TApplication::instance(), m_dir->path());
    QCOMPARE(m_translator, nullptr);
    QCOMPARE(textsShown(kind), expected);
}

void TestTranslations::untranslatedSystem()
{
    if (QLocale::system().language() != QLocale::C)
        QSKIP("needs the C locale as the system locale");
    QFETCH(Kind, kind);
    QFETCH(QStringList, expected);

    m_translator = installQtTranslations(*TApplication::instance());
    QCOMPARE(m_translator, nullptr);
    QCOMPARE(textsShown(kind), expected);
}

// The editor's own menu speaks the system's language as the platform editor's did (Qt 6.4's
// QPlainTextEdit, whose menu QWidgetTextControl makes).
void TestTranslations::russianEditorMenu()
{
    if (QLocale::system().language() != QLocale::Russian)
        QSKIP("needs a Russian system locale (tests/desktop/in_russian_locale.sh gives one)");
    m_translator = installQtTranslations(*TApplication::instance());
    QVERIFY(m_translator);
    TextView editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QStringList captions;
    // Queued before the event is sent, since showing the menu may block in a loop of its own; the
    // timer then fires inside that loop, reads the captions and closes the menu so that
    // sendEvent() can return.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // Cuts off a shortcut that follows a tab in the action's text: "Copy\tCtrl+C" would give
        // "Copy". Separators have no text and become the empty entries in the expected list.
        for (const QAction *action : menu->actions())
            captions << action->text().section(u'\t', 0, 0);
        menu->close();
    });
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
    QApplication::sendEvent(&editor, &menuKey);
    // Retries because the timer may not have fired by the time sendEvent() returns. The
    // parentheses keep the list's commas from splitting the macro's arguments.
    QTRY_COMPARE(captions, (QStringList{u"&Отменить действие"_s,
                                        u"&Повторить действие"_s,
                                        {},
                                        u"&Вырезать"_s,
                                        u"&Копировать"_s,
                                        u"В&ставить"_s,
                                        u"Удалить"_s,
                                        {},
                                        u"Выделить всё"_s}));
}

SCRIVLO_TEST_MAIN(TestTranslations)
#include "tst_translations.moc"
