/*
 * Turns a date and time into text laid out the way a locale writes it. The locale's strftime
 * patterns are read from the C library and split into tokens, and the tokens are reduced to a
 * short date pattern and a handful of time settings; whatever a locale does not supply keeps its
 * default. Rendering then works from those settings alone and makes no further locale queries.
 * Both halves have to agree on the short date pattern's small language: runs of d, m and y, a
 * slash for the date separator, and quoted literal text.
 */
#include "DateTimeText.h"

#include <QDateTime>

#include <cwchar>
#include <langinfo.h>
#include <locale.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// One piece of a strftime pattern: literal text, or a conversion with its padding flag.
struct StrftimeToken {
    // Default leaves the choice to the conversion itself: %d pads with zeros while %e does not, so
    // the meaning is settled later by padsWithZeros().
    enum class Padding { Default, None, Spaces, Zeros };

    // A null conversion is what marks a token as text, so a conversion token has to carry a
    // non-null character.
    bool isLiteral() const { return conversion.isNull(); }

    QString literal;
    QChar conversion;
    Padding padding = Padding::Default;
};

using StrftimeTokens = std::vector<StrftimeToken>;

// A pattern may name another one (%r names the locale's 12-hour pattern, which could in turn name
// %r); expansion stops this deep.
constexpr int maxExpansionDepth = 4;

// Joins neighbouring text into one token, so two literals never stand side by side.
// literalBetween() depends on this: it expects everything between two conversions to be a single
// token.
void appendLiteral(StrftimeTokens &tokens, const QString &text)
{
    if (text.isEmpty())
        return;
    if (!tokens.empty() && tokens.back().isLiteral())
        tokens.back().literal += text;
    else
        tokens.push_back({text, QChar(), StrftimeToken::Padding::Default});
}

// Appends the tokens of one pattern and calls itself for conversions that stand for a whole
// pattern. "%d.%m" gives three tokens: d, the text "." and m. Field widths and the case flags are
// dropped; only the padding flag is kept.
void tokenize(const QString &pattern, const QString &twelveHourPattern, int depth,
              StrftimeTokens &tokens)
{
    if (depth > maxExpansionDepth)
        return;
    // Passes the depth on increased by one, which is what ends a 12-hour pattern that names
    // itself. Padding flags on the compound conversion are not handed down to its parts.
    const auto expand = [&](const QString &named) {
        tokenize(named, twelveHourPattern, depth + 1, tokens);
    };
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // A percent sign at the very end has no conversion to introduce, so it stays as text.
        if (pattern.at(i) != u'%' || i + 1 == pattern.size()) {
            appendLiteral(tokens, pattern.at(i));
            continue;
        }
        ++i;
        auto padding = StrftimeToken::Padding::Default;
        // Flags may be repeated, and the last padding flag wins. A leading 0 is taken here as a
        // flag, so in "%05d" only the 5 is left for the width loop below.
        for (; i < pattern.size(); ++i) {
            const QChar flag = pattern.at(i);
            if (flag == u'-')
                padding = StrftimeToken::Padding::None;
            else if (flag == u'_')
                padding = StrftimeToken::Padding::Spaces;
            else if (flag == u'0')
                padding = StrftimeToken::Padding::Zeros;
            else if (flag != u'^' && flag != u'#')
                break;
        }
        while (i < pattern.size() && pattern.at(i).isDigit())
            ++i;
        // E and O ask for the locale's era or its own digits; the plain conversion stands in.
        if (i < pattern.size() && (pattern.at(i) == u'E' || pattern.at(i) == u'O'))
            ++i;
        // The pattern ended among flags, width or modifier, as in "%-", and there is no character
        // left to read as a conversion.
        if (i == pattern.size())
            break;
        const QChar conversion = pattern.at(i);
        switch (conversion.unicode()) {
        case u'%':
            appendLiteral(tokens, QStringLiteral("%"));
            break;
        case u'n':
            appendLiteral(tokens, QStringLiteral("\n"));
            break;
        case u't':
            appendLiteral(tokens, QStringLiteral("\t"));
            break;
        case u'D':
            expand(QStringLiteral("%m/%d/%y"));
            break;
        case u'F':
            expand(QStringLiteral("%Y-%m-%d"));
            break;
        case u'T':
            expand(QStringLiteral("%H:%M:%S"));
            break;
        case u'R':
            expand(QStringLiteral("%H:%M"));
            break;
        case u'r':
            expand(twelveHourPattern);
            break;
        // Unrecognised conversions are kept as well, so that shortDateFromStrftime() can see them
        // and turn the pattern down.
        default:
            tokens.push_back({QString(), conversion, padding});
        }
    }
}

StrftimeTokens tokenize(const QString &pattern, const QString &twelveHourPattern)
{
    StrftimeTokens tokens;
    tokenize(pattern, twelveHourPattern, 0, tokens);
    return tokens;
}

// An explicit flag overrides the conversion's own habit: %-d gives false although %d pads by
// default, and %0e gives true although %e does not.
bool padsWithZeros(const StrftimeToken &token, bool zerosByDefault)
{
    if (token.padding == StrftimeToken::Padding::Default)
        return zerosByDefault;
    return token.padding == StrftimeToken::Padding::Zeros;
}

// Literal text for a short date pattern; an apostrophe goes in double quotes.
QString quoted(const QString &text)
{
    QString result;
    QString run;
    const auto closeRun = [&] {
        if (!run.isEmpty())
            result += u'\'' + run + u'\'';
        run.clear();
    };
    for (const QChar c : text) {
        if (c == u'\'') {
            // The run so far must be closed first, since an apostrophe inside single quotes would
            // end them. "a'b" becomes 'a' followed by "'" and then 'b', which shortDateText()
            // reads back as a'b.
            closeRun();
            result += QStringLiteral("\"'\"");
        } else {
            run += c;
        }
    }
    closeRun();
    return result;
}

// Gives the index of the first conversion token at or after from whose letter is in conversions,
// or -1. Literal tokens are skipped.
qsizetype indexOfConversion(const StrftimeTokens &tokens, QStringView conversions,
                            qsizetype from = 0)
{
    for (auto i = size_t(from); i < tokens.size(); ++i) {
        if (!tokens[i].isLiteral() && conversions.contains(tokens[i].conversion))
            return qsizetype(i);
    }
    return -1;
}

// The literal text right between two conversions, or nothing when they are not next but one.
std::optional<QString> literalBetween(const StrftimeTokens &tokens, qsizetype first,
                                      qsizetype second)
{
    // With merged literals, two conversions joined by text are exactly two apart. A missing
    // conversion (-1) or adjacent ones, as in "%H%M", give nothing.
    if (first < 0 || second != first + 2 || !tokens[size_t(first) + 1].isLiteral())
        return std::nullopt;
    return tokens[size_t(first) + 1].literal;
}

// The format holds a slash wherever the separator belongs; the separator is empty when no text
// joins the first two fields.
struct ShortDate {
    QString format;
    QString separator;
};

// D_FMT written as a short date pattern; the text between the first two fields is the date
// separator. Nothing when the pattern has no day, month or year, or uses conversions a short
// date pattern cannot say (names of months or days, centuries, week-based years).
std::optional<ShortDate> shortDateFromStrftime(const QString &pattern)
{
    const StrftimeTokens tokens = tokenize(pattern, QString());
    constexpr QStringView dateFields = u"deymY";
    bool hasField = false;
    for (const StrftimeToken &token : tokens) {
        if (token.isLiteral())
            continue;
        // One unsuitable conversion rejects the whole pattern, so the caller keeps its default
        // format rather than a date with a part missing.
        if (!dateFields.contains(token.conversion))
            return std::nullopt;
        hasField = true;
    }
    if (!hasField)
        return std::nullopt;

    ShortDate result;
    const qsizetype first = indexOfConversion(tokens, dateFields);
    const std::optional<QString> separator =
        literalBetween(tokens, first, indexOfConversion(tokens, dateFields, first + 1));
    if (separator)
        result.separator = *separator;
    // Each literal equal to the separator becomes a slash, and other text is quoted. "%d.%m.%Y"
    // gives dd/mm/yyyy with "." as separator, while "%Y年%m月%d日" gives yyyy/mm'月'dd'日' with "年".
    // When no separator was found, the comparison is false for every literal and all of them are
    // quoted.
    for (const StrftimeToken &token : tokens) {
        if (token.isLiteral()) {
            result.format +=
                token.literal == separator ? QStringLiteral("/") : quoted(token.literal);
            continue;
        }
        switch (token.conversion.unicode()) {
        case u'd':
        case u'e':
            result.format += padsWithZeros(token, token.conversion == u'd') ? QStringLiteral("dd")
                                                                            : QStringLiteral("d");
            break;
        case u'm':
            result.format +=
                padsWithZeros(token, true) ? QStringLiteral("mm") : QStringLiteral("m");
            break;
        case u'y':
            result.format += QStringLiteral("yy");
            break;
        // Only Y can arrive here, because the first loop has already turned away conversions
        // outside dateFields.
        default:
            result.format += QStringLiteral("yyyy");
        }
    }
    return result;
}

// Reads clock type, hour padding, separator and designator position from the time pattern. Without
// an hour conversion nothing is changed.
void applyTimeFormat(const LangInfoTime &info, DateTimeSettings &settings)
{
    const StrftimeTokens tokens = tokenize(info.timeFormat, info.timeFormatAmPm);
    const qsizetype hour = indexOfConversion(tokens, u"HkIl");
    if (hour < 0)
        return;
    const QChar hourConversion = tokens[size_t(hour)].conversion;
    settings.twentyFourHourClock = hourConversion == u'H' || hourConversion == u'k';
    settings.hourLeadingZero =
        padsWithZeros(tokens[size_t(hour)], hourConversion == u'H' || hourConversion == u'I');

    // A time separator is only the locale's when it is the same after the hour and after the
    // minutes (not so in patterns like "%H시 %M분 %S초").
    const qsizetype minute = indexOfConversion(tokens, u"M");
    const std::optional<QString> afterHour = literalBetween(tokens, hour, minute);
    const qsizetype second = indexOfConversion(tokens, u"S");
    const std::optional<QString> afterMinute = literalBetween(tokens, minute, second);
    // A pattern without seconds has just one gap to judge by, so the text after the hour is
    // enough.
    if (afterHour && (second < 0 || afterHour == afterMinute))
        settings.timeSeparator = *afterHour;

    const StrftimeTokens *withDesignator = &tokens;
    StrftimeTokens twelveHourTokens;
    // A 24-hour pattern usually has no designator, so its position is looked up in the 12-hour
    // pattern instead. "%p %I:%M:%S" has the designator at index 0 and the hour at 2, so it goes
    // before the time.
    if (indexOfConversion(tokens, u"pP") < 0) {
        twelveHourTokens = tokenize(info.timeFormatAmPm, QString());
        withDesignator = &twelveHourTokens;
    }
    const qsizetype designator = indexOfConversion(*withDesignator, u"pP");
    const qsizetype designatorHour = indexOfConversion(*withDesignator, u"HkIl");
    if (designator >= 0 && designatorHour >= 0)
        settings.designatorBeforeTime = designator < designatorHour;
}

// These names, "C.UTF-8" among them, select the default settings instead of the C library's own
// patterns.
bool isCLocale(const QByteArray &name)
{
    return name.isEmpty() || name == "C" || name == "POSIX" || name.startsWith("C.") ||
           name.startsWith("C@");
}

// Text from the C library in the named locale's own encoding.
QString fromLocaleBytes(const char *bytes, locale_t locale)
{
    // mbsrtowcs() decodes by the calling thread's current locale, so that is switched for the
    // conversion. It must be put back before returning, also because the caller frees this locale
    // afterwards.
    const locale_t previous = uselocale(locale);
    std::mbstate_t state{};
    const char *source = bytes;
    // The first pass only measures, without the terminating null. A byte sequence invalid in the
    // encoding gives size_t(-1), and the result stays empty.
    const size_t length = std::mbsrtowcs(nullptr, &source, 0, &state);
    QString result;
    if (length != size_t(-1)) {
        std::wstring wide(length, L'\0');
        // The second pass starts over with the source pointer and a fresh shift state, and writes
        // exactly the measured number of characters.
        source = bytes;
        state = std::mbstate_t{};
        std::mbsrtowcs(wide.data(), &source, length, &state);
        result = QString::fromStdWString(wide);
    }
    uselocale(previous);
    return result;
}

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

// Counts the same letter from a valid index onwards, ignoring case, so "dD/" gives 2 at index 0.
// The result is at least 1, which keeps the caller's loop moving.
qsizetype runLength(const QString &text, qsizetype from)
{
    const QChar letter = text.at(from).toLower();
    qsizetype end = from + 1;
    while (end < text.size() && text.at(end).toLower() == letter)
        ++end;
    return end - from;
}

// Walks the format once, each branch moving past what it consumed. Characters with no meaning in
// the format are copied as they are.
QString shortDateText(QDate date, const DateTimeSettings &settings)
{
    const QString &format = settings.shortDateFormat;
    QString result;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        const QChar letter = c.toLower();
        if (c == u'\'' || c == u'"') {
            qsizetype close = format.indexOf(c, i + 1);
            // An unclosed quote makes the rest of the format literal text.
            if (close < 0)
                close = format.size();
            result += QStringView(format).mid(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == u'/') {
            result += settings.dateSeparator;
            ++i;
        } else if (letter == u'd' || letter == u'm' || letter == u'y') {
            const qsizetype run = runLength(format, i);
            if (letter == u'y') {
                // For the year 2024, one or two letters give "24" and three or more give "2024".
                result += run <= 2 ? twoDigits(date.year() % 100)
                                   : QString::number(date.year()).rightJustified(4, u'0');
            } else {
                const int value = letter == u'd' ? date.day() : date.month();
                result += run == 1 ? QString::number(value) : twoDigits(value);
            }
            i += run;
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

// On a 12-hour clock, hour 0 shows as 12 and 13 as 1. The designator is chosen from the original
// hour, since the reduced one no longer tells morning from afternoon.
QString longTimeText(QTime time, const DateTimeSettings &settings)
{
    constexpr int hoursOnDial = 12;
    int hour = time.hour();
    if (!settings.twentyFourHourClock) {
        hour %= hoursOnDial;
        if (hour == 0)
            hour = hoursOnDial;
    }
    const QString hourText = settings.hourLeadingZero ? twoDigits(hour) : QString::number(hour);
    const QString text = hourText + settings.timeSeparator + twoDigits(time.minute()) +
                         settings.timeSeparator + twoDigits(time.second());
    if (settings.twentyFourHourClock)
        return text;
    const QString &designator =
        time.hour() < hoursOnDial ? settings.amDesignator : settings.pmDesignator;
    return settings.designatorBeforeTime ? designator + u' ' + text : text + u' ' + designator;
}

} // namespace

// The first variable that is set and not empty decides, in the order POSIX gives them. If that
// locale cannot be loaded the result is the defaults; later variables are not tried.
DateTimeSettings DateTimeSettings::fromUserLocale()
{
    for (const char *variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const QByteArray name = qgetenv(variable);
        if (!name.isEmpty())
            return fromLocaleName(name);
    }
    return {};
}

DateTimeSettings DateTimeSettings::fromLocaleName(const QByteArray &name)
{
    if (isCLocale(name))
        return {};
    // A locale object of its own leaves the process's locale alone; the character type category
    // comes along so that the strings can be decoded from the locale's encoding.
    const locale_t locale = newlocale(LC_CTYPE_MASK | LC_TIME_MASK, name.constData(), locale_t());
    // Creating the locale fails when, for example, it is not installed on the system.
    if (locale == locale_t())
        return {};
    const auto text = [locale](nl_item item) {
        return fromLocaleBytes(nl_langinfo_l(item, locale), locale);
    };
    // The strings belong to the locale object, so all five are converted to QString before it is
    // freed.
    const LangInfoTime info{text(D_FMT), text(T_FMT), text(T_FMT_AMPM), text(AM_STR), text(PM_STR)};
    freelocale(locale);
    return fromLangInfo(info);
}

// Starts from the defaults and overrides only what the locale states, so an empty or unusable
// string leaves its setting alone.
DateTimeSettings DateTimeSettings::fromLangInfo(const LangInfoTime &info)
{
    DateTimeSettings settings;
    if (const std::optional<ShortDate> date = shortDateFromStrftime(info.dateFormat)) {
        settings.shortDateFormat = date->format;
        if (!date->separator.isEmpty())
            settings.dateSeparator = date->separator;
    }
    applyTimeFormat(info, settings);
    if (!info.amString.isEmpty())
        settings.amDesignator = info.amString;
    if (!info.pmString.isEmpty())
        settings.pmDesignator = info.pmString;
    return settings;
}

// A field added to the settings must be compared here too, or settings that differ only in it
// count as equal.
bool DateTimeSettings::operator==(const DateTimeSettings &other) const
{
    return shortDateFormat == other.shortDateFormat && dateSeparator == other.dateSeparator &&
           timeSeparator == other.timeSeparator &&
           twentyFourHourClock == other.twentyFourHourClock &&
           hourLeadingZero == other.hourLeadingZero && amDesignator == other.amDesignator &&
           pmDesignator == other.pmDesignator && designatorBeforeTime == other.designatorBeforeTime;
}

// Exactly midnight is written as the date alone. Milliseconds are not looked at, so half a second
// past midnight also gives no time.
QString dateTimeText(const QDateTime &dateTime, const DateTimeSettings &settings)
{
    const QTime time = dateTime.time();
    QString text = shortDateText(dateTime.date(), settings);
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += u' ' + longTimeText(time, settings);
    return text;
}
