// Numbers and moments in the user's locale, as the configuration files store
// them (everything else in the programs uses the C conventions). Every
// function takes the locale to use; QLocale() is the default one, which is the
// user's unless a test sets another with QLocale::setDefault.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace okb {

// The general decimal format of at most 15 significant digits: trailing zeros
// and a trailing separator dropped, fixed notation for zero and for
// magnitudes from 0.00001 up to 15 integer digits, otherwise mantissa, "E" and
// the exponent without leading zeros ("1.5E20", "1E-6"). The separator is the
// locale's. Infinities and NaN, which no record should hold, give "0".
QString FormatGeneralFloat(double value, const QLocale& locale = QLocale());
// Reads fixed or scientific notation with the locale's separator (no group
// separators) and rounds to the nearest 32-bit float. False for an empty or
// unreadable text and for values beyond the 32-bit range.
bool ParseGeneralFloat(const QString& text, float& value, const QLocale& locale = QLocale());

// The locale's short date, a blank and its long time, the time left out at
// midnight. The formats are the locale's with two adjustments that keep a
// written moment readable back exactly: a two-digit year is written with four
// digits, and the time-zone field is left out.
QString FormatShortDateLongTime(const QDateTime& moment, const QLocale& locale = QLocale());
// Reads what FormatShortDateLongTime writes (also the date alone, meaning
// midnight) as a local moment. False for an unreadable text.
bool ParseShortDateLongTime(const QString& text, QDateTime& moment, const QLocale& locale = QLocale());

// The two formats FormatShortDateLongTime uses.
QString ShortDateFormat(const QLocale& locale);
QString LongTimeFormat(const QLocale& locale);

}  // namespace okb
