/*
 * Checks how a date and time become text, from the formatting up to the choice of locale. The four
 * data-driven tests build on each other: explicit settings, settings read from C library format
 * strings, settings loaded by locale name, and settings picked through environment variables. The
 * last two need the locales that initTestCase compiles into a temporary directory and announces
 * through LOCPATH. Rows that change the locale variables rely on cleanup to put them back.
 */
#include "DateTimeText.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Lets the settings travel through a QTest data column, which stores its values as meta types.
Q_DECLARE_METATYPE(DateTimeSettings)

using namespace Qt::StringLiterals;

namespace {

// Default settings mean m/d/yy with '/', a 12-hour clock without leading zero, ':' between the
// parts and am or pm after the time.
DateTimeSettings twelveHour()
{
    return {};
}

DateTimeSettings twentyFourHour(bool leadingZero)
{
    DateTimeSettings settings;
    settings.twentyFourHourClock = true;
    settings.hourLeadingZero = leadingZero;
    return settings;
}

DateTimeSettings withDate(const QString &format, const QString &separator)
{
    DateTimeSettings settings;
    settings.shortDateFormat = format;
    settings.dateSeparator = separator;
    return settings;
}

// 7 March 2024 has a one-digit day and month that differ, so both missing padding and swapped
// fields show up in the text.
QDateTime at(int hour, int minute, int second, int millisecond = 0)
{
    return QDateTime(QDate(2024, 3, 7), QTime(hour, minute, second, millisecond));
}

// Locales compiled for this run, so that the tests do not depend on what the system has built.
const char *const compiledLocales[][3] = {
    {"en_US", "UTF-8", "en_US.UTF-8"},
    {"bg_BG", "UTF-8", "bg_BG.UTF-8"},
    {"ko_KR", "EUC-KR", "ko_KR.EUC-KR"},
};

// qgetenv returns an empty value both for an unset variable and for one set to nothing, so wasSet
// keeps the two apart. The name is not copied and must point to a string that outlives the list,
// such as a literal.
struct EnvironmentVariable {
    const char *name;
    QByteArray value;
    bool wasSet;
};

} // namespace

class TestDateTimeText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void dateTimeText_data();
    void dateTimeText();

    void fromLangInfo_data();
    void fromLangInfo();

    void fromLocaleName_data();
    void fromLocaleName();

    void fromUserLocale_data();
    void fromUserLocale();

private:
    // Deletes the compiled locales when the test object goes away, so it has to live as long as
    // any test that loads them.
    QTemporaryDir m_localeDir;
    QList<EnvironmentVariable> m_savedEnvironment;
};

// Starts all the localedef runs before waiting for any of them, so they work side by side. A
// failed check here stops the whole test run, because the locale tests would otherwise see only
// default settings.
void TestDateTimeText::initTestCase()
{
    QVERIFY(m_localeDir.isValid());
    QList<QProcess *> builds;
    for (const auto &locale : compiledLocales) {
        auto *build = new QProcess(this);
        build->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The output path contains a slash, which makes localedef write into that directory
        // instead of the system's locale archive. For the first entry it compiles en_US with the
        // UTF-8 character map into en_US.UTF-8.
        build->start(QStringLiteral("localedef"),
                     {QStringLiteral("-i"), QLatin1String(locale[0]), QStringLiteral("-f"),
                      QLatin1String(locale[1]), m_localeDir.filePath(QLatin1String(locale[2]))});
        builds.append(build);
    }
    for (QProcess *build : std::as_const(builds)) {
        // Also fails when localedef could not be started, for example because it is not installed;
        // errorString then gives the reason.
        QVERIFY2(build->waitForFinished(60000), qPrintable(build->errorString()));
        QCOMPARE(build->exitStatus(), QProcess::NormalExit);
        QCOMPARE(build->exitCode(), 0);
    }
    // The C library looks here for locales, so this must be set before the first one is loaded. It
    // is not among the saved variables, so cleanup leaves it in place for the later tests.
    qputenv("LOCPATH", QFile::encodeName(m_localeDir.path()));

    // Taken once, before any row changes the variables, so that cleanup returns to the environment
    // the run started with.
    for (const char *name : {"LC_ALL", "LC_TIME", "LANG"})
        m_savedEnvironment.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
}

// Qt Test calls this after every data row, even one that failed halfway, so no row sees the locale
// variables of the one before.
void TestDateTimeText::cleanup()
{
    for (const EnvironmentVariable &variable : std::as_const(m_savedEnvironment)) {
        if (variable.wasSet)
            qputenv(variable.name, variable.value);
        else
            qunsetenv(variable.name);
    }
}

void TestDateTimeText::dateTimeText_data()
{
    QTest::addColumn<DateTimeSettings>("settings");
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("expected");

    // A time of exactly midnight is left out of the text, together with the space before it.
    QTest::newRow("midnight: date alone") << twelveHour() << at(0, 0, 0) << u"3/7/24"_s;
    // Midnight is judged by whole seconds: 00:00:00.999 still counts, and one second later the
    // time appears.
    QTest::newRow("last millisecond of midnight's first second")
        << twelveHour() << at(0, 0, 0, 999) << u"3/7/24"_s;
    QTest::newRow("one second after midnight")
        << twelveHour() << at(0, 0, 1) << u"3/7/24 12:00:01 am"_s;
    QTest::newRow("12-hour: five past midnight")
        << twelveHour() << at(0, 5, 0) << u"3/7/24 12:05:00 am"_s;
    QTest::newRow("12-hour: last second of the morning")
        << twelveHour() << at(11, 59, 59) << u"3/7/24 11:59:59 am"_s;
    // Hour 12 stays 12 and turns to pm, whereas hour 0 is written as 12 am.
    QTest::newRow("12-hour: five past noon")
        << twelveHour() << at(12, 5, 0) << u"3/7/24 12:05:00 pm"_s;
    // Hour 13 becomes 1, and the 500 milliseconds are cut off, not rounded up to second 04.
    QTest::newRow("12-hour: one in the afternoon, milliseconds dropped")
        << twelveHour() << at(13, 2, 3, 500) << u"3/7/24 1:02:03 pm"_s;
    QTest::newRow("12-hour: last second of the day")
        << twelveHour() << at(23, 59, 59) << u"3/7/24 11:59:59 pm"_s;
    QTest::newRow("24-hour: five past midnight")
        << twentyFourHour(false) << at(0, 5, 0) << u"3/7/24 0:05:00"_s;
    QTest::newRow("24-hour with leading zero: five past midnight")
        << twentyFourHour(true) << at(0, 5, 0) << u"3/7/24 00:05:00"_s;
    QTest::newRow("24-hour: five past noon")
        << twentyFourHour(false) << at(12, 5, 0) << u"3/7/24 12:05:00"_s;
    QTest::newRow("24-hour: last second of the day")
        << twentyFourHour(false) << at(23, 59, 59) << u"3/7/24 23:59:59"_s;

    DateTimeSettings leadingZero = twelveHour();
    leadingZero.hourLeadingZero = true;
    QTest::newRow("12-hour with leading zero")
        << leadingZero << at(9, 30, 15) << u"3/7/24 09:30:15 am"_s;

    DateTimeSettings before = twelveHour();
    before.designatorBeforeTime = true;
    before.amDesignator = u"오전"_s;
    before.pmDesignator = u"오후"_s;
    QTest::newRow("designator before the time, morning")
        << before << at(0, 5, 0) << u"3/7/24 오전 12:05:00"_s;
    // The designator moves ahead of the time with one space after it, and 14 still becomes 2.
    QTest::newRow("designator before the time, afternoon")
        << before << at(14, 5, 0) << u"3/7/24 오후 2:05:00"_s;

    DateTimeSettings dots = twentyFourHour(true);
    dots.timeSeparator = u"."_s;
    // Minutes and seconds keep two digits whatever the hour setting; only the separator changes.
    QTest::newRow("time separator") << dots << at(13, 5, 9) << u"3/7/24 13.05.09"_s;

    // A '/' in the pattern is a placeholder for the date separator, here a dot.
    QTest::newRow("day.month.year")
        << withDate(u"dd/mm/yyyy"_s, u"."_s) << at(0, 0, 0) << u"07.03.2024"_s;
    QTest::newRow("day-month-year without leading zeros")
        << withDate(u"d/m/yyyy"_s, u"-"_s) << at(0, 0, 0) << u"7-3-2024"_s;
    QTest::newRow("two-digit year with leading zero")
        << withDate(u"yy/mm/dd"_s, u"/"_s) << QDateTime(QDate(2005, 11, 30), QTime(0, 0))
        << u"05/11/30"_s;
    // The year is filled up to four digits, so 999 becomes 0999.
    QTest::newRow("four-digit year before the year 1000")
        << withDate(u"yyyy/m/d"_s, u"/"_s) << QDateTime(QDate(999, 1, 2), QTime(0, 0))
        << u"0999/1/2"_s;
    QTest::newRow("letters in upper case")
        << withDate(u"M/D/YYYY"_s, u"/"_s) << at(0, 0, 0) << u"3/7/2024"_s;
    // Both kinds of quotes protect their content. The "/dd" in double quotes is copied as it
    // stands: its slash does not become '-' and its dd does not become 07.
    QTest::newRow("quoted text is not a pattern")
        << withDate(u"yyyy'年'mm\"/dd\"'日'"_s, u"-"_s) << at(0, 0, 0) << u"2024年03/dd日"_s;
    QTest::newRow("separator of several characters")
        << withDate(u"yyyy/mm/dd"_s, u". "_s) << at(0, 0, 0) << u"2024. 03. 07"_s;
}

void TestDateTimeText::dateTimeText()
{
    QFETCH(DateTimeSettings, settings);
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, expected);

    QCOMPARE(::dateTimeText(dateTime, settings), expected);
}

// Each row gives five input strings, then the eight settings expected from them, then the text for
// 12:05:09 on 7 March 2024. That time tells the clocks apart only by the designator, since noon is
// 12 in both.
void TestDateTimeText::fromLangInfo_data()
{
    QTest::addColumn<QString>("dFmt");
    QTest::addColumn<QString>("tFmt");
    QTest::addColumn<QString>("tFmtAmPm");
    QTest::addColumn<QString>("amStr");
    QTest::addColumn<QString>("pmStr");
    QTest::addColumn<QString>("shortDateFormat");
    QTest::addColumn<QString>("dateSeparator");
    QTest::addColumn<QString>("timeSeparator");
    QTest::addColumn<bool>("twentyFourHour");
    QTest::addColumn<bool>("leadingZero");
    QTest::addColumn<bool>("designatorBefore");
    QTest::addColumn<QString>("amDesignator");
    QTest::addColumn<QString>("pmDesignator");
    QTest::addColumn<QString>("noonText");

    // The strings are those of the C library's locales of the same name.
    QTest::newRow("en_US") << u"%m/%d/%Y"_s << u"%r"_s << u"%I:%M:%S %p"_s << u"AM"_s << u"PM"_s
                           << u"mm/dd/yyyy"_s << u"/"_s << u":"_s << false << true << false
                           << u"AM"_s << u"PM"_s << u"03/07/2024 12:05:09 PM"_s;
    // %T stands for %H:%M:%S, hence a 24-hour clock with leading zero. Empty designators fall back
    // to am and pm.
    QTest::newRow("de_DE") << u"%d.%m.%Y"_s << u"%T"_s << QString() << QString() << QString()
                           << u"dd/mm/yyyy"_s << u"."_s << u":"_s << true << true << false
                           << u"am"_s << u"pm"_s << u"07.03.2024 12:05:09"_s;
    // strftime pads %e and %k with a space; here both map to forms without padding, giving
    // 7.03.2024.
    QTest::newRow("bg_BG") << u"%e.%m.%Y"_s << u"%k:%M:%S"_s << QString() << QString() << QString()
                           << u"d/mm/yyyy"_s << u"."_s << u":"_s << true << false << false
                           << u"am"_s << u"pm"_s << u"7.03.2024 12:05:09"_s;
    QTest::newRow("fi_FI") << u"%d.%m.%Y"_s << u"%H.%M.%S"_s << QString() << QString() << QString()
                           << u"dd/mm/yyyy"_s << u"."_s << u"."_s << true << true << false
                           << u"am"_s << u"pm"_s << u"07.03.2024 12.05.09"_s;
    // The clock follows the second string, so %T gives 24 hours even though a 12-hour pattern is
    // supplied.
    QTest::newRow("en_GB") << u"%d/%m/%y"_s << u"%T"_s << u"%l:%M:%S %P %Z"_s << u"am"_s << u"pm"_s
                           << u"dd/mm/yy"_s << u"/"_s << u":"_s << true << true << false << u"am"_s
                           << u"pm"_s << u"07/03/24 12:05:09"_s;
    QTest::newRow("hu_HU") << u"%Y-%m-%d"_s << u"%H:%M:%S"_s << u"%H:%M:%S"_s << QString()
                           << QString() << u"yyyy/mm/dd"_s << u"-"_s << u":"_s << true << true
                           << false << u"am"_s << u"pm"_s << u"2024-03-07 12:05:09"_s;
    // The first literal, "년 ", becomes the date separator, and later literals that differ from it
    // are quoted in the pattern. The time has unequal literals, so its separator falls back to
    // ':'. The designator position is still recorded, though a 24-hour text does not show it.
    QTest::newRow("ko_KR: separators that differ, designator first")
        << u"%Y년 %m월 %d일"_s << u"%H시 %M분 %S초"_s << u"%p %I시 %M분 %S초"_s << u"오전"_s
        << u"오후"_s << u"yyyy/mm'월 'dd'일'"_s << u"년 "_s << u":"_s << true << true << true
        << u"오전"_s << u"오후"_s << u"2024년 03월 07일 12:05:09"_s;
    QTest::newRow("ja_JP") << u"%Y年%m月%d日"_s << u"%H時%M分%S秒"_s << u"%p%I時%M分%S秒"_s
                           << u"午前"_s << u"午後"_s << u"yyyy/mm'月'dd'日'"_s << u"年"_s << u":"_s
                           << true << true << true << u"午前"_s << u"午後"_s
                           << u"2024年03月07日 12:05:09"_s;
    // The '-' flag removes padding: %-d gives d and %-I clears the leading zero.
    QTest::newRow("flags that drop the padding")
        << u"%-d/%-m/%y"_s << u"%-I:%M:%S %p"_s << QString() << u"a"_s << u"p"_s << u"d/m/yy"_s
        << u"/"_s << u":"_s << false << false << false << u"a"_s << u"p"_s
        << u"7/3/24 12:05:09 p"_s;
    // The '0' flag turns the space-padded %e and %l into zero-padded forms. The time pattern has
    // no %p, so the designator's position comes from the 12-hour pattern.
    QTest::newRow("flags that pad with zeros")
        << u"%0e|%m|%Y"_s << u"%0l:%M:%S"_s << u"%p %I:%M:%S"_s << QString() << QString()
        << u"dd/mm/yyyy"_s << u"|"_s << u":"_s << false << true << true << u"am"_s << u"pm"_s
        << u"07|03|2024 pm 12:05:09"_s;
    // %D stands for %m/%d/%y. %R has no seconds, but the text still shows them.
    QTest::newRow("%D and %R") << u"%D"_s << u"%R"_s << QString() << QString() << QString()
                               << u"mm/dd/yy"_s << u"/"_s << u":"_s << true << true << false
                               << u"am"_s << u"pm"_s << u"03/07/24 12:05:09"_s;
    // The apostrophe cannot stand inside single quotes, so it is wrapped in double quotes, while
    // the rest of the literal gets single ones. %% yields one percent sign.
    QTest::newRow("%F, with a second literal and an apostrophe")
        << u"%F' %%"_s << u"%T"_s << QString() << QString() << QString() << u"yyyy/mm/dd\"'\"' %'"_s
        << u"-"_s << u":"_s << true << true << false << u"am"_s << u"pm"_s
        << u"2024-03-07' % 12:05:09"_s;
    // A month name has no counterpart in the short pattern, so the whole date falls back to the
    // default while the clock settings are still read.
    QTest::newRow("month names: no short date, the clock stays")
        << u"%d %b %Y"_s << u"%H:%M:%S"_s << QString() << QString() << QString() << u"m/d/yy"_s
        << u"/"_s << u":"_s << true << true << false << u"am"_s << u"pm"_s << u"3/7/24 12:05:09"_s;
    QTest::newRow("nothing given")
        << QString() << QString() << QString() << QString() << QString() << u"m/d/yy"_s << u"/"_s
        << u":"_s << false << false << false << u"am"_s << u"pm"_s << u"3/7/24 12:05:09 pm"_s;
    // %r refers to the 12-hour pattern, which here is %r again. Expansion has to end, leaving the
    // default clock, and the date is read as usual.
    QTest::newRow("12-hour pattern that names itself")
        << u"%m.%d.%y"_s << u"%r"_s << u"%r"_s << QString() << QString() << u"mm/dd/yy"_s << u"."_s
        << u":"_s << false << false << false << u"am"_s << u"pm"_s << u"03.07.24 12:05:09 pm"_s;
}

void TestDateTimeText::fromLangInfo()
{
    QFETCH(QString, dFmt);
    QFETCH(QString, tFmt);
    QFETCH(QString, tFmtAmPm);
    QFETCH(QString, amStr);
    QFETCH(QString, pmStr);
    QFETCH(QString, shortDateFormat);
    QFETCH(QString, dateSeparator);
    QFETCH(QString, timeSeparator);
    QFETCH(bool, twentyFourHour);
    QFETCH(bool, leadingZero);
    QFETCH(bool, designatorBefore);
    QFETCH(QString, amDesignator);
    QFETCH(QString, pmDesignator);
    QFETCH(QString, noonText);

    // All five members are strings, so a swapped order would compile; it must match the order of
    // the columns.
    const DateTimeSettings settings =
        DateTimeSettings::fromLangInfo({dFmt, tFmt, tFmtAmPm, amStr, pmStr});
    QCOMPARE(settings.shortDateFormat, shortDateFormat);
    QCOMPARE(settings.dateSeparator, dateSeparator);
    QCOMPARE(settings.timeSeparator, timeSeparator);
    QCOMPARE(settings.twentyFourHourClock, twentyFourHour);
    QCOMPARE(settings.hourLeadingZero, leadingZero);
    QCOMPARE(settings.designatorBeforeTime, designatorBefore);
    QCOMPARE(settings.amDesignator, amDesignator);
    QCOMPARE(settings.pmDesignator, pmDesignator);
    // The leading colons are needed because the test slot of the same name hides the free function
    // inside this class.
    QCOMPARE(::dateTimeText(at(12, 5, 9), settings), noonText);
}

// Five past nine in the morning and in the evening separates the clocks: 21:05 appears only with
// 24 hours, and 9:05 shows whether the hour is padded.
void TestDateTimeText::fromLocaleName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("morningText");
    QTest::addColumn<QString>("eveningText");

    const QString defaultMorning = u"3/7/24 9:05:00 am"_s;
    const QString defaultEvening = u"3/7/24 9:05:00 pm"_s;
    // The C locale yields the default settings, not the C library's own formats for it, which
    // would give 03/07/24 and a 24-hour clock. A locale that cannot be loaded ends in the same
    // defaults.
    QTest::newRow("C") << QByteArray("C") << defaultMorning << defaultEvening;
    QTest::newRow("POSIX") << QByteArray("POSIX") << defaultMorning << defaultEvening;
    QTest::newRow("C.UTF-8") << QByteArray("C.UTF-8") << defaultMorning << defaultEvening;
    QTest::newRow("not installed") << QByteArray("xx_YY.UTF-8") << defaultMorning << defaultEvening;
    QTest::newRow("en_US.UTF-8") << QByteArray("en_US.UTF-8") << u"03/07/2024 09:05:00 AM"_s
                                 << u"03/07/2024 09:05:00 PM"_s;
    QTest::newRow("bg_BG.UTF-8") << QByteArray("bg_BG.UTF-8") << u"7.03.2024 9:05:00"_s
                                 << u"7.03.2024 21:05:00"_s;
    // The C library returns these strings as EUC-KR bytes; read as UTF-8, the Korean literals
    // would come out garbled.
    QTest::newRow("ko_KR.EUC-KR, decoded from its own encoding")
        << QByteArray("ko_KR.EUC-KR") << u"2024년 03월 07일 09:05:00"_s
        << u"2024년 03월 07일 21:05:00"_s;
}

void TestDateTimeText::fromLocaleName()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, morningText);
    QFETCH(QString, eveningText);

    const DateTimeSettings settings = DateTimeSettings::fromLocaleName(name);
    QCOMPARE(::dateTimeText(at(9, 5, 0), settings), morningText);
    QCOMPARE(::dateTimeText(at(21, 5, 0), settings), eveningText);
}

// The first variable that is not empty decides, in the order LC_ALL, LC_TIME, LANG. The value C
// counts as a choice, so it hides a bg_BG in LC_TIME.
void TestDateTimeText::fromUserLocale_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcTime");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QByteArray>("expectedLocale");

    QTest::newRow("LC_ALL first") << QByteArray("en_US.UTF-8") << QByteArray("bg_BG.UTF-8")
                                  << QByteArray("ko_KR.EUC-KR") << QByteArray("en_US.UTF-8");
    QTest::newRow("then LC_TIME") << QByteArray() << QByteArray("bg_BG.UTF-8")
                                  << QByteArray("en_US.UTF-8") << QByteArray("bg_BG.UTF-8");
    QTest::newRow("then LANG") << QByteArray() << QByteArray() << QByteArray("en_US.UTF-8")
                               << QByteArray("en_US.UTF-8");
    QTest::newRow("C in LC_ALL wins")
        << QByteArray("C") << QByteArray("bg_BG.UTF-8") << QByteArray() << QByteArray("C");
    QTest::newRow("none set") << QByteArray() << QByteArray() << QByteArray() << QByteArray("C");
}

void TestDateTimeText::fromUserLocale()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcTime);
    QFETCH(QByteArray, lang);
    QFETCH(QByteArray, expectedLocale);

    // An empty cell sets its variable to an empty string, which must be passed over like a missing
    // one.
    qputenv("LC_ALL", lcAll);
    qputenv("LC_TIME", lcTime);
    qputenv("LANG", lang);
    const DateTimeSettings settings = DateTimeSettings::fromUserLocale();
    QVERIFY(settings == DateTimeSettings::fromLocaleName(expectedLocale));
    // Without this check, a locale that failed to load would give defaults on both sides above and
    // pass unnoticed. Only the C rows may equal the defaults.
    QCOMPARE(settings == DateTimeSettings(), expectedLocale == "C");
}

// No application object or event loop exists here, which is why initTestCase waits for its
// processes with the blocking waitForFinished.
QTEST_APPLESS_MAIN(TestDateTimeText)
#include "tst_datetimetext.moc"
