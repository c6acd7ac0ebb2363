// The common routines against their case tables; Confirmar through its hook and through the
// real message box.
#include "common/Util8.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/ui/Confirmation.h"

namespace {

using common::AplicarMascara;
using common::ColumnaANumero;
using common::Redondear;
using common::TextoANumero;
using platform::ConfirmAnswer;

// Sets the default locale for one test and puts the previous one back.
class ScopedLocale {
 public:
  // The previous default is copied in the initializer list, before the body replaces it.
  // TextoANumero and DecimalSeparator follow this default, so a test that left it changed would
  // alter the results of later ones.
  explicit ScopedLocale(const QLocale& locale) : previous_(QLocale()) {
    QLocale::setDefault(locale);
  }
  ~ScopedLocale() { QLocale::setDefault(previous_); }

 private:
  QLocale previous_;
};

// std::tm counts years from 1900 and months from 0, so 2003 and 12 become 103 and 11. The
// remaining fields, such as the weekday, stay 0 and are not worked out.
std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// Letters count in base 26 with A as 1: "ia" is 9 * 26 + 1 = 235. "IV", 9 * 26 + 22 = 256, is the
// last column accepted; "IW" would be 257 and gives 0, the result for anything invalid. Blanks
// around the letters are ignored.
TEST(ColumnaANumero, CaseTable) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"A", 1},    {"Z", 26},  {"z", 26},    {"AA", 27}, {"AZ", 52},      {"ia", 235},
      {"IV", 256}, {" a ", 1}, {"\tb\n", 2}, {"IW", 0},  {"JA", 0},       {"A1", 0},
      {"", 0},     {"ABC", 0}, {"   ", 0},   {"1", 0},   {"\xC3\x81", 0}, {"@", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColumnaANumero(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(common::EsColumnaValida(c.text), c.expected > 0) << '"' << c.text << '"';
  }
}

// Just spaces and the character 0 qualify, in any mix, and an empty text does too. A decimal point
// or a tab is enough to fail, so "0.0" is not taken as zero.
TEST(EsBlancoOCero, CaseTable) {
  EXPECT_TRUE(common::EsBlancoOCero(""));
  EXPECT_TRUE(common::EsBlancoOCero("0 0"));
  EXPECT_TRUE(common::EsBlancoOCero("000"));
  EXPECT_TRUE(common::EsBlancoOCero("   "));
  EXPECT_FALSE(common::EsBlancoOCero("0.0"));
  EXPECT_FALSE(common::EsBlancoOCero("A"));
  EXPECT_FALSE(common::EsBlancoOCero("0\t"));
}

// The number is laid over the mask from the right, covering literals too, and digits that do not
// fit are lost on the left: 1234 in "@@@" gives "234". In the places left over, '@' becomes 0, or
// a space for a negative value, '#' becomes a space and other characters stay: 5 in "X-@@" gives
// "X-05".
TEST(AplicarMascara, CaseTable) {
  const struct {
    const char* mask;
    std::int32_t value;
    const char* expected;
  } cases[] = {
      {"@@@", 7, "007"},
      {"@@@", 1234, "234"},
      {"@@@", -5, " -5"},
      {"@@@@", 12, "0012"},
      {"###", 7, "  7"},
      {"@@", 123, "23"},
      {"@@", 0, "00"},
      {"#@", 0, " 0"},
      {"X-@@", 5, "X-05"},
      {"ab", 7, "a7"},
      {"", 7, ""},
      {"\xC3\x91@@", 3,
       "\xC3\x91"
       "03"},  // a two-byte character stays one place
      {"\xC3\x91@", 42, "42"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AplicarMascara(c.mask, c.value), c.expected) << c.mask << " " << c.value;
  }
  // The lowest value has no positive counterpart in 32 bits, so negating it there would overflow.
  // Its 11 characters leave one of the 12 places, filled with a space because the value is
  // negative.
  EXPECT_EQ(AplicarMascara("@@@@@@@@@@@@", std::numeric_limits<std::int32_t>::min()),
            " -2147483648");
}

TEST(Redondear, CaseTable) {
  const struct {
    double value;
    int decimals;
    double expected;
  } cases[] = {
      {2.345, 2, 2.35},  // the double lies just above 2.345
      {2.675, 2, 2.67},  // the double lies just below 2.675
      {1.005, 2, 1.00},
      {1.25, 1, 1.3},
      {-2.5, 0, -3},
      {0.125, 2, 0.13},
      {-0.125, 2, -0.13},
      {1234, -2, 1200},
      {1250, -2, 1300},
      {-1250, -2, -1300},
      {0.5, 0, 1},
      {-0.5, 0, -1},
      {0.49999999999999994, 0, 0},
      {0, 3, 0},
      {49, -2, 0},
      {12.3456, 4, 12.3456},
      {1e300, 2, 1e300},   // scaling stays inside long double
      {1.5, 100000, 1.5},  // scaling leaves long double: the value has no more digits
      {123.0, -100000, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Redondear(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;
  }
  // NaN is unequal to itself, so it cannot stand in the table, which compares with EXPECT_EQ.
  EXPECT_TRUE(std::isnan(Redondear(std::nan(""), 2)));
  EXPECT_EQ(Redondear(std::numeric_limits<double>::infinity(), 2),
            std::numeric_limits<double>::infinity());
}

// Characters other than digits and the separator are dropped and the digits join up: "1e5" is 15.
// Parentheses or a minus in any of these positions make the value negative once, so "1-2" is -12
// and "--7" is -7. Nothing left over gives 0.
TEST(TextoANumero, CaseTableWithPoint) {
  ScopedLocale locale(QLocale::c());
  ASSERT_EQ(common::DecimalSeparator(), ".");
  const struct {
    const char* text;
    long double expected;
  } cases[] = {
      {"(12.5)", -12.5L}, {"1-2", -12},
      {"12-", -12},       {"", 0},
      {"abc", 0},         {"$ 1 000", 1000},
      {"-", 0},           {"1e5", 15},
      {"  3.25 ", 3.25L}, {"5.", 5},
      {".5", 0.5L},       {"1,234.5", 1234.5L},
      {"--7", -7},        {"\xE2\x82\xAC 9", 9},
  };
  for (const auto& c : cases) EXPECT_EQ(TextoANumero(c.text), c.expected) << c.text;
}

// The point is dropped like any other character here, so "12.5" reads as 125. Two commas both
// survive the filtering and leave a text that is no number, which throws.
TEST(TextoANumero, CommaLocaleDropsTheThousandsPoint) {
  ScopedLocale locale(QLocale(QLocale::Spanish, QLocale::Spain));
  ASSERT_EQ(common::DecimalSeparator(), ",");
  EXPECT_EQ(TextoANumero("(1.234,5)"), -1234.5L);
  EXPECT_EQ(TextoANumero("3,75"), 3.75L);
  EXPECT_EQ(TextoANumero("12.5"), 125);
  EXPECT_THROW(TextoANumero("1,2,3"), common::EConvertError);
}

TEST(TextoANumero, GivenSeparatorOverridesTheLocale) {
  ScopedLocale locale(QLocale(QLocale::Spanish, QLocale::Spain));
  // With the point as separator the comma is dropped: "(1.234,5)" becomes 1.2345, then negative.
  // The Spanish default would have given -1234.5.
  EXPECT_EQ(TextoANumero("(1.234,5)", "."), -1.2345L);
  EXPECT_EQ(TextoANumero("3,75", "."), 375);
  EXPECT_EQ(TextoANumero("(1.234,5)", ","), TextoANumero("(1.234,5)"));
  EXPECT_THROW(TextoANumero("1.2.3", "."), common::EConvertError);
}

// The message quotes what is left after filtering, not the text passed in: "x1.2.3y" is reported
// as '1.2.3' and "(.)" as '.'. A lone separator is an error, whereas a text with nothing left is
// 0. The 6000 nines exceed the range of long double and must raise instead of giving infinity.
TEST(TextoANumero, RemainderThatIsNoNumberRaisesNamingIt) {
  ScopedLocale locale(QLocale::c());
  const struct {
    std::string Text;
    std::string Message;
  } cases[] = {
      {"1.2.3", "'1.2.3' no es un número válido."},
      {"x1.2.3y", "'1.2.3' no es un número válido."},
      {".", "'.' no es un número válido."},
      {"(.)", "'.' no es un número válido."},
      {"a.b", "'.' no es un número válido."},
      {std::string(6000, '9'), "'" + std::string(6000, '9') + "' no es un número válido."},
  };
  for (const auto& c : cases) {
    try {
      TextoANumero(c.Text);
      ADD_FAILURE() << c.Text << " converted";
    } catch (const common::EConvertError& e) {
      EXPECT_EQ(e.what(), c.Message) << c.Text.substr(0, 10);
    }
  }
}

// Both routines change the variable passed in and also return the result, so the second call
// starts from the text the first one trimmed. Control characters such as \x01 count as blanks too.
TEST(Recortar, TrimsTheCallersVariable) {
  std::string text = " \t abc \r\n";
  EXPECT_EQ(common::RecortarDerecha(text), " \t abc");
  EXPECT_EQ(text, " \t abc");
  EXPECT_EQ(common::RecortarIzquierda(text), "abc");
  EXPECT_EQ(text, "abc");

  std::string blanks = " \t\t  ";
  EXPECT_EQ(common::RecortarDerecha(blanks), "");
  EXPECT_TRUE(blanks.empty());
  blanks = "\x01 ";
  EXPECT_EQ(common::RecortarIzquierda(blanks), "");

  // Where char is signed these bytes are negative, so a plain comparison with 32 would trim the
  // letter away.
  std::string accented = "\xC3\xA1 ";  // the bytes of a non-ASCII character are above 32
  EXPECT_EQ(common::RecortarDerecha(accented), "\xC3\xA1");
}

TEST(DigitoBase36, Digits) {
  EXPECT_EQ(common::DigitoBase36(0), '0');
  EXPECT_EQ(common::DigitoBase36(9), '9');
  EXPECT_EQ(common::DigitoBase36(10), 'A');
  EXPECT_EQ(common::DigitoBase36(25), 'P');
  EXPECT_EQ(common::DigitoBase36(35), 'Z');
}

// Day and hour are one base-36 digit each, followed by two digits of minutes and the tens of the
// seconds: day 25 is P, hour 14 is E, then 07 and the 3 of 38, "PE073". Times within the same ten
// seconds share a code.
TEST(CodigoHora, CaseTable) {
  EXPECT_EQ(common::CodigoHora(LocalTime(2003, 12, 25, 14, 7, 38)), "PE073");
  EXPECT_EQ(common::CodigoHora(LocalTime(2003, 12, 1, 9, 5, 59)), "19055");
  EXPECT_EQ(common::CodigoHora(LocalTime(2003, 12, 31, 23, 59, 0)), "VN590");
  // The current time cannot be foreseen, so just the length is checked.
  const std::string now = common::CodigoHora();
  EXPECT_EQ(now.size(), 5u);
}

TEST(Mayusculas, AsciiOnly) {
  EXPECT_EQ(common::Mayusculas("abc xyz 09 ABC"), "ABC XYZ 09 ABC");
  EXPECT_EQ(common::Mayusculas("\xC3\xB1"
                               "a"),
            "\xC3\xB1"
            "A");  // ñ stays
}

// Two digits each for year, month and day, then hour and minute. Seconds are cut off, not rounded:
// 9:30:59 stays 0930.
TEST(FechaHoraArchivo, Stamp) {
  EXPECT_EQ(common::FechaHoraArchivo(LocalTime(2003, 12, 15, 9, 30, 59)), "031215_0930");
  EXPECT_EQ(common::FechaHoraArchivo(LocalTime(2000, 1, 2, 23, 5, 0)), "000102_2305");
}

TEST(Confirmar, TrueOnlyForYesThroughTheHook) {
  std::string asked;
  for (const auto& [answer, expected] :
       {std::pair{ConfirmAnswer::Yes, true}, std::pair{ConfirmAnswer::No, false},
        std::pair{ConfirmAnswer::Cancel, false}}) {
    // The init-capture makes a copy of answer, since C++17 does not let a lambda capture a
    // structured binding by name. The hook ends with each pass, so the next one starts without it.
    platform::ScopedConfirmHook hook([&, answer = answer](const std::string& message) {
      asked = message;
      return answer;
    });
    EXPECT_EQ(common::Confirmar("¿Borrar el registro?"), expected);
    EXPECT_EQ(asked, "¿Borrar el registro?");
  }
}

TEST(Confirmar, ScopedHookRestoresThePreviousOne) {
  platform::ScopedConfirmHook outer([](const std::string&) { return ConfirmAnswer::Yes; });
  {
    platform::ScopedConfirmHook inner([](const std::string&) { return ConfirmAnswer::No; });
    EXPECT_FALSE(common::Confirmar("x"));
  }
  EXPECT_TRUE(common::Confirmar("x"));
}

// Without a hook the real box comes up with Yes, No and Cancel; the timer presses one.
std::optional<bool> ConfirmWithBox(QMessageBox::StandardButton press, QString* shownText,
                                   bool* hadThreeButtons) {
  // Queued before Confirmar, which blocks: the timer fires inside the box's own event loop. The
  // pointers are copied but lead to the caller's variables, which outlive the call.
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    *shownText = box->text();
    *hadThreeButtons = box->button(QMessageBox::Yes) && box->button(QMessageBox::No) &&
                       box->button(QMessageBox::Cancel);
    // NoButton stands for closing the box without pressing a button, which has to count as no
    // confirmation.
    if (press == QMessageBox::NoButton) {
      box->close();
    } else {
      box->button(press)->click();
    }
  });
  return common::Confirmar("¿Desea continuar?");
}

TEST(Confirmar, MessageBoxAnswers) {
  for (const auto& [press, expected] :
       {std::pair{QMessageBox::Yes, true}, std::pair{QMessageBox::No, false},
        std::pair{QMessageBox::Cancel, false}, std::pair{QMessageBox::NoButton, false}}) {
    // Declared inside the loop so that a pass whose box never appeared cannot succeed on the
    // values of the one before.
    QString text;
    bool threeButtons = false;
    EXPECT_EQ(ConfirmWithBox(press, &text, &threeButtons), expected) << press;
    EXPECT_EQ(text, QStringLiteral("¿Desea continuar?"));
    EXPECT_TRUE(threeButtons);
  }
}

}  // namespace
