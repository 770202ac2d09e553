#pragma once

#include <QByteArray>
#include <QString>

class QDateTime;

// The locale's time strings as the C library hands them out (nl_langinfo): strftime patterns and
// the designators, already converted to Unicode.
struct LangInfoTime {
    QString dateFormat;     // D_FMT
    QString timeFormat;     // T_FMT
    QString timeFormatAmPm; // T_FMT_AMPM
    QString amString;       // AM_STR
    QString pmString;       // PM_STR
};

// How dates and times are written. Each member keeps its default when the locale gives none.
//
// shortDateFormat is a pattern of d, dd (day), m, mm (month), yy, yyyy (year, letters in either
// case), "/" for dateSeparator and text in single or double quotes taken as it is; any other
// character stands for itself.
struct DateTimeSettings {
    QString shortDateFormat = QStringLiteral("m/d/yy");
    QString dateSeparator = QStringLiteral("/");
    QString timeSeparator = QStringLiteral(":");
    bool twentyFourHourClock = false;
    bool hourLeadingZero = false;
    QString amDesignator = QStringLiteral("am");
    QString pmDesignator = QStringLiteral("pm");
    bool designatorBeforeTime = false;

    // The LC_TIME locale the environment names (LC_ALL, LC_TIME, LANG, the first one set).
    static DateTimeSettings fromUserLocale();
    // The C and POSIX locales, and a locale that is not installed, give none of the settings.
    static DateTimeSettings fromLocaleName(const QByteArray &name);
    static DateTimeSettings fromLangInfo(const LangInfoTime &info);

    bool operator==(const DateTimeSettings &other) const;
};

// The date in the short date format, then, unless the time is 00:00:00 (milliseconds aside), one
// space and the time as hour, minutes and seconds with the settings' clock and separators.
QString dateTimeText(const QDateTime &dateTime, const DateTimeSettings &settings);
