/*
 * Writes numbers and moments as text in a given locale and reads them back. Numbers are split into
 * a digit string and a decimal exponent and put together by hand, while parsing goes through
 * QLocale. Both moment functions build their patterns with ShortDateFormat and LongTimeFormat, so
 * changing either alters what is written and what can be read. The parsers set their output
 * argument only when they return true.
 */
#include "LocaleFormats.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

namespace okb {

namespace {

// Sets both the rounding and the point where fixed notation ends: 1E14 is written out, 1E15 is
// not.
constexpr int kSignificantDigits = 15;

// Replaces, outside quoted literals, every run of `letter` by what `replace`
// makes of the run's length.
template <typename F>
QString RewriteRuns(const QString& format, QChar letter, F replace) {
  QString out;
  // A doubled quote flips this twice, so an escaped quote leaves the state as it was.
  bool quoted = false;
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format[i];
    if (c == u'\'') {
      quoted = !quoted;
      out += c;
      ++i;
      continue;
    }
    if (!quoted && c == letter) {
      qsizetype run = 0;
      while (i + run < format.size() && format[i + run] == letter) ++run;
      out += replace(run);
      i += run;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

QString FormatGeneralFloat(double value, const QLocale& locale) {
  if (!std::isfinite(value) || value == 0.0) return QStringLiteral("0");
  // d.dddddddddddddde±x: the fifteen significant digits, correctly rounded.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific, kSignificantDigits - 1);
  const std::string text(buffer, result.ptr);
  const std::size_t e = text.find('e');
  // Skips the point at index 1: for 1500 the text 1.50000000000000e+03 gives a 1, a 5 and thirteen
  // zeros, and the loop below cuts that to 15.
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
  const int exponent = std::atoi(text.c_str() + e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const QString point = locale.decimalPoint();
  QString out = value < 0 ? QStringLiteral("-") : QString();
  if (exponent >= -5 && exponent < kSignificantDigits) {
    if (exponent >= 0) {
      const std::size_t integerDigits = static_cast<std::size_t>(exponent) + 1;
      std::string integer = digits.substr(0, std::min(integerDigits, digits.size()));
      // Puts back zeros that were stripped: 1500 has digits 15 and exponent 3, so 15 is padded to
      // 1500.
      integer.resize(integerDigits, '0');
      out += QString::fromLatin1(integer);
      if (digits.size() > integerDigits) out += point + QString::fromLatin1(digits.substr(integerDigits));
    } else {
      // 0.00012 has digits 12 and exponent -4, so three zeros stand between the separator and the
      // digits.
      out += u'0' + point + QString(-exponent - 1, u'0') + QString::fromLatin1(digits);
    }
  } else {
    out += QChar::fromLatin1(digits[0]);
    if (digits.size() > 1) out += point + QString::fromLatin1(digits.substr(1));
    out += u'E' + QString::number(exponent);
  }
  return out;
}

bool ParseGeneralFloat(const QString& text, float& value, const QLocale& locale) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return false;
  QLocale strict = locale;
  // By default QLocale accepts group separators, so 1,234 could be read as 1234 where commas group
  // digits.
  strict.setNumberOptions(strict.numberOptions() | QLocale::RejectGroupSeparator);
  bool ok = false;
  const double d = strict.toDouble(trimmed, &ok);
  if (!ok || !std::isfinite(d)) return false;
  if (std::fabs(d) > FLT_MAX) {
    // Up to half a unit of the last place above the largest float still
    // rounds to it; beyond, the value is not a 32-bit float.
    if (std::fabs(d) >= static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103)) return false;
    value = d < 0 ? -FLT_MAX : FLT_MAX;
    return true;
  }
  value = static_cast<float>(d);
  return true;
}

QString ShortDateFormat(const QLocale& locale) {
  return RewriteRuns(locale.dateFormat(QLocale::ShortFormat), u'y', [](qsizetype run) {
    // dd.MM.yy becomes dd.MM.yyyy, since two digits would lose the century; other run lengths
    // stay.
    return run == 2 ? QStringLiteral("yyyy") : QString(run, u'y');
  });
}

QString LongTimeFormat(const QLocale& locale) {
  const QString withoutZone =
      RewriteRuns(locale.timeFormat(QLocale::LongFormat), u't', [](qsizetype) { return QString(); });
  // Removing the zone leaves the blank beside it: HH:mm:ss t ends as HH:mm:ss.
  return withoutZone.trimmed();
}

QString FormatShortDateLongTime(const QDateTime& moment, const QLocale& locale) {
  const QDateTime local = moment.toLocalTime();
  QString out = locale.toString(local.date(), ShortDateFormat(locale));
  if (local.time() != QTime(0, 0)) out += u' ' + locale.toString(local.time(), LongTimeFormat(locale));
  return out;
}

bool ParseShortDateLongTime(const QString& text, QDateTime& moment, const QLocale& locale) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return false;
  const QString dateFormat = ShortDateFormat(locale);
  QDateTime parsed = locale.toDateTime(trimmed, dateFormat + u' ' + LongTimeFormat(locale));
  if (!parsed.isValid()) {
    // Without a time the first pattern fails, so the date is tried alone and midnight filled in.
    const QDate date = locale.toDate(trimmed, dateFormat);
    if (!date.isValid()) return false;
    parsed = QDateTime(date, QTime(0, 0));
  }
  moment = parsed;
  return true;
}

}  // namespace okb
