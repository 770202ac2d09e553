/*
 * Feeds made-up argument lists to CommandLine and checks what it makes of them: files to edit,
 * options left for the toolkit, or a request or mistake that is answered without an editor.
 * Arguments turns a row's list into a count and pointers, a CommandLine is built from those, and
 * its results are compared with the row's other columns. Two of the tests give their arguments as
 * text encoded in UTF-8; the third gives raw bytes, read under the locale its row names. No
 * application object exists while the tests run.
 */
#include "CommandLine.h"
#include "TestSupport.h"

#include <QTest>

#include <vector>

// Lets a Request be held in a QVariant, which addColumn and QFETCH need for the request column.
Q_DECLARE_METATYPE(CommandLine::Request)

namespace {

// argv as the system hands it over: writable strings, ending with a null pointer.
class Arguments {
public:
    explicit Arguments(const QStringList &arguments)
        : Arguments(utf8Of(arguments))
    {}
    explicit Arguments(const QList<QByteArray> &arguments)
    {
        // The program's name takes place 0, as in a real argv. A list of just a.txt gives three
        // pointers, the name, a.txt and the null one, and count() is 2.
        m_strings.push_back("scrivlo");
        for (const QByteArray &argument : arguments)
            m_strings.push_back(argument);
        // Pointers are taken only once all the strings are in, because a growing vector moves its
        // elements. The non-const data() also detaches each string from the caller's copy, so
        // writing through the pointers leaves the row's data alone.
        for (QByteArray &string : m_strings)
            m_pointers.push_back(string.data());
        m_pointers.push_back(nullptr);
    }
    int count() const { return int(m_pointers.size()) - 1; }
    char **values() { return m_pointers.data(); }

private:
    static QList<QByteArray> utf8Of(const QStringList &arguments)
    {
        QList<QByteArray> bytes;
        for (const QString &argument : arguments)
            bytes.append(argument.toUtf8());
        return bytes;
    }

    // m_pointers points into these bytes, so they must not change after the constructor. The tests
    // keep the Arguments alive beside the CommandLine built from it.
    std::vector<QByteArray> m_strings;
    std::vector<char *> m_pointers;
};

// Collects what is kept for the toolkit, without the program name at index 0. A missing null
// pointer is reported as one more entry, which makes the caller's comparison with the expected
// list fail.
QStringList toolkitArgumentsOf(CommandLine &commandLine)
{
    QStringList arguments;
    char **values = commandLine.toolkitArguments();
    for (int i = 1; i < commandLine.toolkitArgumentCount(); ++i)
        arguments.append(QString::fromUtf8(values[i]));
    // The application object reads the list up to its null pointer as well as by its count.
    if (values[commandLine.toolkitArgumentCount()] != nullptr)
        arguments.append(u"<no null pointer at the end>"_qs);
    return arguments;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void readsFilesAndTheToolkitsOptions_data();
    void readsFilesAndTheToolkitsOptions();
    void answersWithoutTheEditor_data();
    void answersWithoutTheEditor();
    void argumentsInTheCodePage_data();
    void argumentsInTheCodePage();
};

void TestCommandLine::readsFilesAndTheToolkitsOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("toolkit");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("nothing") << QStringList() << QStringList() << QStringList();
    QTest::newRow("files") << QStringList{u"a.txt"_qs, u"notes/b"_qs} << QStringList()
                           << QStringList{u"a.txt"_qs, u"notes/b"_qs};
    QTest::newRow("a lone dash is a file")
        << QStringList{u"-"_qs} << QStringList() << QStringList{u"-"_qs};
    QTest::newRow("toolkit options with their values, among files")
        << QStringList{u"-style"_qs,    u"Fusion"_qs, u"a.txt"_qs,
                       u"-platform"_qs, u"xcb"_qs,    u"b.txt"_qs}
        << QStringList{u"-style"_qs, u"Fusion"_qs, u"-platform"_qs, u"xcb"_qs}
        << QStringList{u"a.txt"_qs, u"b.txt"_qs};
    QTest::newRow("a toolkit option with two dashes")
        << QStringList{u"--platform"_qs, u"offscreen"_qs}
        << QStringList{u"--platform"_qs, u"offscreen"_qs} << QStringList();
    // A value joined by an equals sign stays in one entry with its option; it is not split in two.
    QTest::newRow("a style after an equals sign")
        << QStringList{u"-style=Fusion"_qs, u"--stylesheet=a.qss"_qs}
        << QStringList{u"-style=Fusion"_qs, u"--stylesheet=a.qss"_qs} << QStringList();
    // The option takes whatever follows as its value, so -x is neither a file nor an unknown
    // option here.
    QTest::newRow("a value that looks like an option")
        << QStringList{u"-qwindowtitle"_qs, u"-x"_qs} << QStringList{u"-qwindowtitle"_qs, u"-x"_qs}
        << QStringList();
    QTest::newRow("toolkit switches")
        << QStringList{u"-reverse"_qs, u"x"_qs, u"--widgetcount"_qs}
        << QStringList{u"-reverse"_qs, u"--widgetcount"_qs} << QStringList{u"x"_qs};
    // Only the first pair of dashes is a separator and is dropped. The second one comes after it
    // and so counts as a file, like the names that look like options.
    QTest::newRow("after two dashes only files")
        << QStringList{u"a"_qs, u"--"_qs, u"-x"_qs, u"--help"_qs, u"-reverse"_qs, u"--"_qs}
        << QStringList() << QStringList{u"a"_qs, u"-x"_qs, u"--help"_qs, u"-reverse"_qs, u"--"_qs};
    QTest::newRow("options before two dashes")
        << QStringList{u"-reverse"_qs, u"--"_qs, u"-style"_qs} << QStringList{u"-reverse"_qs}
        << QStringList{u"-style"_qs};
}

void TestCommandLine::readsFilesAndTheToolkitsOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, toolkit);
    QFETCH(QStringList, files);
    Arguments argv(arguments);
    CommandLine commandLine(argv.count(), argv.values());
    QCOMPARE(commandLine.request(), CommandLine::Request::Edit);
    QCOMPARE(commandLine.mistake(), QString());
    QCOMPARE(commandLine.files(), files);
    QCOMPARE(toolkitArgumentsOf(commandLine), toolkit);
    QCOMPARE(QByteArray(commandLine.toolkitArguments()[0]), QByteArray("scrivlo"));
}

void TestCommandLine::answersWithoutTheEditor_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Request>("request");
    QTest::addColumn<QString>("mistake");
    using Request = CommandLine::Request;
    QTest::newRow("--help") << QStringList{u"--help"_qs} << Request::Help << QString();
    QTest::newRow("-h after a file and an option")
        << QStringList{u"a.txt"_qs, u"-reverse"_qs, u"-h"_qs} << Request::Help << QString();
    QTest::newRow("--version") << QStringList{u"--version"_qs} << Request::Version << QString();
    QTest::newRow("-v") << QStringList{u"-v"_qs} << Request::Version << QString();
    // The first argument that settles the answer wins: --version before --help gives Version. The
    // two rows below hold the same rule between help and a mistake, in both orders.
    QTest::newRow("the first of two requests")
        << QStringList{u"--version"_qs, u"--help"_qs} << Request::Version << QString();
    QTest::newRow("help before a mistake")
        << QStringList{u"--help"_qs, u"-x"_qs} << Request::Help << QString();
    QTest::newRow("a mistake before help") << QStringList{u"-x"_qs, u"--help"_qs}
                                           << Request::Mistake << u"scrivlo: unknown option -x"_qs;
    QTest::newRow("an unknown long option")
        << QStringList{u"a.txt"_qs, u"--frobnicate"_qs} << Request::Mistake
        << u"scrivlo: unknown option --frobnicate"_qs;
    // Option names must match in full. This row has one that is too short, the next one that is
    // too long.
    QTest::newRow("the start of a toolkit option")
        << QStringList{u"-plat"_qs, u"xcb"_qs} << Request::Mistake
        << u"scrivlo: unknown option -plat"_qs;
    QTest::newRow("a toolkit option with more after it")
        << QStringList{u"-stylesheets"_qs} << Request::Mistake
        << u"scrivlo: unknown option -stylesheets"_qs;
    // Not every option that takes a value accepts it after an equals sign: -style=Fusion passes in
    // the other test, while -platform wants its value as the next argument.
    QTest::newRow("a value after an equals sign where the toolkit takes none")
        << QStringList{u"-platform=xcb"_qs} << Request::Mistake
        << u"scrivlo: unknown option -platform=xcb"_qs;
    QTest::newRow("a switch given a value") << QStringList{u"-reverse=yes"_qs} << Request::Mistake
                                            << u"scrivlo: unknown option -reverse=yes"_qs;
    QTest::newRow("a toolkit option without its value")
        << QStringList{u"a.txt"_qs, u"-style"_qs} << Request::Mistake
        << u"scrivlo: option -style needs a value"_qs;
    QTest::newRow("a Cyrillic option") << QStringList{u"--помощь"_qs} << Request::Mistake
                                       << u"scrivlo: unknown option --помощь"_qs;
}

void TestCommandLine::answersWithoutTheEditor()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Request, request);
    QFETCH(QString, mistake);
    Arguments argv(arguments);
    CommandLine commandLine(argv.count(), argv.values());
    QCOMPARE(commandLine.request(), request);
    QCOMPARE(commandLine.mistake(), mistake);
}

void TestCommandLine::argumentsInTheCodePage_data()
{
    // Columns are filled in the order they are added, so the first two values of each row below
    // belong to the locale.
    addLocaleColumns();
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("mistake");

    // A lone byte E9 is not valid UTF-8. It is expected as the code unit DC00 + E9 = DCE9, which
    // keeps the byte recoverable, so the file can still be found under its name on the disk.
    QTest::newRow("C.UTF-8: a file named in Latin-1")
        << "C.UTF-8"_qba << QByteArray() << QList<QByteArray>{"caf\xE9.txt"_qba}
        << QStringList{u"caf\xDCE9.txt"_qs} << QString();
    QTest::newRow("ru_RU.CP1251: a file named in Cyrillic")
        << "ru_RU.CP1251"_qba
        << "CP1251"_qba << QList<QByteArray>{"\xCF\xF0\xE8\xE2\xE5\xF2.txt"_qba}
        << QStringList{u"Привет.txt"_qs} << QString();
    QTest::newRow("C.UTF-8: an unknown option in Latin-1")
        << "C.UTF-8"_qba << QByteArray() << QList<QByteArray>{"-caf\xE9"_qba} << QStringList()
        << u"scrivlo: unknown option -caf\xDCE9"_qs;
    QTest::newRow("ru_RU.CP1251: an unknown option in Cyrillic")
        << "ru_RU.CP1251"_qba
        << "CP1251"_qba << QList<QByteArray>{"--\xEF\xEE\xEC\xEE\xF9\xFC"_qba} << QStringList()
        << u"scrivlo: unknown option --помощь"_qs;
}

// Arguments are the bytes of the locale's code page, as the names of files are: a file is named
// as it is on the disk, and a mistake quotes the argument as it was typed.
void TestCommandLine::argumentsInTheCodePage()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QStringList, files);
    QFETCH(QString, mistake);

    SCRIVLO_IN_LOCALE_OF_DATA_ROW();
    // The list of QByteArray picks the constructor that takes bytes as they are; going through
    // QString would turn them into UTF-8 and lose the code page under test.
    Arguments argv(arguments);
    CommandLine commandLine(argv.count(), argv.values());
    QCOMPARE(commandLine.files(), files);
    QCOMPARE(commandLine.mistake(), mistake);
}

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
