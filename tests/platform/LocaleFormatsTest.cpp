/*
 * Checks how floats and moments become text in a locale and are read back. Each writer is first
 * held to fixed texts, then its output is fed to the matching reader under English, Russian and
 * German, so both must agree on separator, digits and date order. The readers return false for
 * text they refuse. The last test crosses locales, where a moment must not come back unchanged.
 */
#include "LocaleFormats.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kRussian(QLocale::Russian, QLocale::Russia);
const QLocale kGerman(QLocale::German, QLocale::Germany);

TEST(LocaleFormatsTest, FloatsInTheGeneralFormatWithFifteenDigits) {
  // Fifteen significant digits decide the form: 999999999999999.9 rounds up to a sixteen-digit
  // whole number and so turns into 1E15, while 123456789012345 still fits. At the small end
  // 0.00001 stays plain, but 0.00001f lies just below it and takes an exponent.
  struct Case {
    double value;
    const char* english;
  } cases[] = {
      {5, "5"},
      {-5, "-5"},
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {0.9f, "0.899999976158142"},  // the float's own digits, not those of 0.9
      {0.5, "0.5"},
      {0.00001, "0.00001"},
      {0.00001f, "9.99999974737875E-6"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {999999999999999.9, "1E15"},
      {1.5e20, "1.5E20"},
      {-2.5e-7, "-2.5E-7"},
      {FLT_MAX, "3.40282346638529E38"},
      {1234.5678, "1234.5678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(okb::FormatGeneralFloat(c.value, kEnglish), QString::fromLatin1(c.english));
  }
  EXPECT_EQ(okb::FormatGeneralFloat(0.5, kRussian), QStringLiteral("0,5"));
  EXPECT_EQ(okb::FormatGeneralFloat(-2.5e-7, kRussian), QStringLiteral("-2,5E-7"));
}

TEST(LocaleFormatsTest, FloatsReadWithTheLocaleSeparatorOnly) {
  struct Case {
    const QLocale* locale;
    const char* text;
    bool ok;
    float value;
  } cases[] = {
      {&kRussian, "0,5", true, 0.5f},
      {&kRussian, "0.5", false, 0},
      {&kEnglish, "0,5", false, 0},
      {&kEnglish, "0.5", true, 0.5f},
      {&kGerman, "1.000", false, 0},  // a group separator is no number here
      {&kRussian, "5", true, 5},
      {&kEnglish, "-5", true, -5},
      {&kEnglish, "1E-5", true, 1e-5f},
      {&kRussian, "2,5E-7", true, 2.5e-7f},
      {&kEnglish, "3.40282346638529E38", true, FLT_MAX},
      {&kEnglish, "-3.40282346638529E38", true, -FLT_MAX},
      {&kEnglish, "1E39", false, 0},
      {&kEnglish, "inf", false, 0},
      {&kEnglish, "nan", false, 0},
      {&kEnglish, "", false, 0},
      {&kEnglish, "abc", false, 0},
      {&kEnglish, "5x", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + c.locale->name().toStdString());
    // The preset equals no expected value, so a reader that returned true without storing anything
    // would fail the comparison below.
    float value = 12345;
    EXPECT_EQ(okb::ParseGeneralFloat(QString::fromLatin1(c.text), value, *c.locale), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(LocaleFormatsTest, WrittenFloatsReadBackToTheSameFloat) {
  // FLT_MAX is written as 3.40282346638529E38, slightly above its exact value, so the reader must
  // round to float before it judges the range.
  const float values[] = {0.9f, 0.1f, -5, 5, 1e-6f, 3.3e33f, FLT_MAX, -FLT_MIN, 0.00002f, 123456.789f};
  for (const QLocale* locale : {&kEnglish, &kRussian, &kGerman}) {
    for (float v : values) {
      const QString text = okb::FormatGeneralFloat(v, *locale);
      SCOPED_TRACE(text.toStdString());
      float back = 0;
      ASSERT_TRUE(okb::ParseGeneralFloat(text, back, *locale));
      EXPECT_EQ(back, v);
    }
  }
}

TEST(LocaleFormatsTest, MomentsAsShortDateAndLongTimeLeavingOutMidnight) {
  const QDateTime afternoon(QDate(2024, 3, 5), QTime(14, 7, 8));
  const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0));
  EXPECT_EQ(okb::FormatShortDateLongTime(afternoon, kRussian), QStringLiteral("05.03.2024 14:07:08"));
  EXPECT_EQ(okb::FormatShortDateLongTime(midnight, kRussian), QStringLiteral("05.03.2024"));

  for (const QLocale* locale : {&kEnglish, &kRussian, &kGerman}) {
    // The moments carry whole seconds because the text holds nothing finer. Their years fall in
    // two centuries, so a year shortened to two digits would have to regain the right one.
    for (const QDateTime& moment : {afternoon, midnight, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58))}) {
      const QString text = okb::FormatShortDateLongTime(moment, *locale);
      SCOPED_TRACE(text.toStdString());
      EXPECT_FALSE(text.contains(u'\n'));
      QDateTime back;
      ASSERT_TRUE(okb::ParseShortDateLongTime(text, back, *locale));
      EXPECT_EQ(back, moment);
    }
  }
}

TEST(LocaleFormatsTest, AMomentWrittenUnderAnotherLocaleDoesNotReadAsTheSame) {
  const QDateTime moment(QDate(2024, 3, 5), QTime(14, 7, 8));
  const QString english = okb::FormatShortDateLongTime(moment, kEnglish);
  QDateTime back;
  const bool read = okb::ParseShortDateLongTime(english, back, kRussian);
  // Refusal and a different moment are both acceptable: English puts the month first, so 5 March
  // might be taken for 3 May.
  EXPECT_TRUE(!read || back != moment);
  EXPECT_FALSE(okb::ParseShortDateLongTime(QStringLiteral("0"), back, kRussian));
  EXPECT_FALSE(okb::ParseShortDateLongTime(QString(), back, kRussian));
  // The form is right but the day does not exist, and it must not roll over into March.
  EXPECT_FALSE(okb::ParseShortDateLongTime(QStringLiteral("31.02.2024"), back, kRussian));
}

}  // namespace
