// The common routines that need neither Qt nor a window: the model's cores link them alone
// (library common_util). Util8Qt.cpp holds the ones that ask the user or read Qt's locale.
#include "common/Util8.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace common {

namespace {

// Converts between texts and numbers, rounds, trims and builds short time codes without Qt. The
// public routines rest on a few shared steps: column parsing trims and upper-cases before it looks
// at letters, and the time codes pad their two-digit fields through AplicarMascara. Input that
// cannot be used is answered differently by routine: column parsing gives 0, Redondear hands the
// value back, and TextoANumero throws.
bool IsAsciiLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

// The characters of a UTF-8 text, each as the bytes that make it (a byte that starts no valid
// sequence stands alone).
std::vector<std::string_view> SplitCharacters(std::string_view text) {
  // The pieces are views into the given text, which must outlive them.
  std::vector<std::string_view> result;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
    }
    // A sequence cut off by the end of the text counts as single bytes, which also keeps the reads
    // below within the text.
    if (i + length > text.size()) length = 1;
    for (std::size_t k = 1; k < length; ++k) {
      // Continuation bytes have 10 as their top two bits. At the first byte that does not, only
      // the lead byte is taken and the scan resumes right after it.
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        length = 1;
        break;
      }
    }
    result.push_back(text.substr(i, length));
    i += length;
  }
  return result;
}

// Bytes are compared as unsigned: with a signed char the bytes of accented letters would be
// negative and trimmed as blanks.
std::string TrimBlanks(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return std::string(text.substr(begin, end - begin));
}

}  // namespace

std::int16_t ColumnaANumero(std::string_view text) {
  // IsAsciiLetter accepts "A" to "Z" only, so the upper-casing has to come first.
  const std::string column = Mayusculas(TrimBlanks(text));
  if (column.size() == 1) {
    return IsAsciiLetter(column[0]) ? static_cast<std::int16_t>(column[0] - 'A' + 1) : 0;
  }
  if (column.size() != 2) return 0;
  const char first = column[0];
  const char second = column[1];
  if (first < 'A' || first > 'I' || !IsAsciiLetter(second)) return 0;
  // 256 columns: the last is "IV".
  if (first == 'I' && second > 'V') return 0;
  // The first letter counts whole rounds of 26: "AB" is 26 * 1 + 2 = 28 and "IV" is 26 * 9 + 22 =
  // 256.
  return static_cast<std::int16_t>(26 * (first - 'A' + 1) + (second - 'A' + 1));
}

bool EsColumnaValida(std::string_view text) {
  return ColumnaANumero(text) > 0;
}

bool EsBlancoOCero(std::string_view text) {
  for (const char c : text) {
    if (c != ' ' && c != '0') return false;
  }
  return true;
}

std::string AplicarMascara(std::string_view mask, std::int32_t value) {
  const std::string digits = std::to_string(value);
  const std::vector<std::string_view> places = SplitCharacters(mask);
  // The places are views into the mask, the digits or literals, so digits must live until the
  // result is joined.
  std::vector<std::string_view> filled(places.size());
  std::size_t used = 0;
  // Runs from the right, and a digit takes its place before the mask character is looked at:
  // ("##-@@", 123) gives two blanks and "123", the "1" replacing the "-".
  for (std::size_t i = places.size(); i-- > 0;) {
    if (used < digits.size()) {
      filled[i] = std::string_view(digits).substr(digits.size() - 1 - used, 1);
      ++used;
    } else if (places[i] == "#") {
      filled[i] = " ";
    } else if (places[i] == "@") {
      filled[i] = value >= 0 ? "0" : " ";
    } else {
      filled[i] = places[i];
    }
  }
  std::string result;
  for (const std::string_view place : filled) result += place;
  return result;
}

double Redondear(double value, int decimals) {
  // Each step stops early once the value is 0 or no longer finite: further steps change nothing.
  long double x = value;
  // Only one of the two loops runs, according to the sign of decimals. With 1250 and -2 the value
  // becomes 12.5, rounds to 13 and is scaled back to 1300.
  for (int i = 0; i < decimals && x != 0 && std::isfinite(x); ++i) x *= 10;
  for (int i = 0; i > decimals && x != 0 && std::isfinite(x); --i) x /= 10;
  // A value whose scaling leaves the range of long double has no digits below the asked place.
  if (!std::isfinite(x)) return value;
  if (x > 0) {
    // trunc cuts towards zero, so adding the half with the value's own sign rounds 2.5 to 3 and
    // -2.5 to -3.
    x = std::trunc(x + 0.5L);
  } else if (x < 0) {
    x = std::trunc(x - 0.5L);
  }
  for (int i = 0; i < decimals && x != 0; ++i) x /= 10;
  for (int i = 0; i > decimals && x != 0 && std::isfinite(x); --i) x *= 10;
  return static_cast<double>(x);
}

long double TextoANumero(std::string_view text, std::string_view separator) {
  std::string remainder;  // digits and separators, as found
  std::string number;     // the same with "." for the separator
  bool negative = false;
  int separators = 0;
  bool anyDigit = false;
  std::size_t i = 0;
  while (i < text.size()) {
    // An empty separator would match at every position without moving i, so it is excluded. The
    // separator may be longer than one byte.
    if (!separator.empty() && text.substr(i, separator.size()) == separator) {
      remainder += separator;
      // std::from_chars reads only "." as the decimal point, whatever the locale.
      number += '.';
      ++separators;
      i += separator.size();
      continue;
    }
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      remainder += c;
      number += c;
      anyDigit = true;
    } else if (c == '(' || c == ')' || c == '-') {
      negative = true;
    }
    ++i;
  }
  if (remainder.empty()) return negative ? -0.0L : 0.0L;
  long double result = 0;
  const char* first = number.data();
  const char* last = first + number.size();
  const auto [end, error] = anyDigit && separators <= 1
                                ? std::from_chars(first, last, result, std::chars_format::fixed)
                                : std::from_chars_result{first, std::errc::invalid_argument};
  // A number beyond the range arrives here as an error code too. The message quotes the remainder
  // with the caller's separator, not the "." form.
  if (error != std::errc() || end != last) {
    throw EConvertError("'" + remainder + "' no es un número válido.");
  }
  return negative ? -result : result;
}

std::string RecortarDerecha(std::string& text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.pop_back();
  return text;
}

std::string RecortarIzquierda(std::string& text) {
  std::size_t begin = 0;
  while (begin < text.size() && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  text.erase(0, begin);
  return text;
}

char DigitoBase36(int n) {
  return n >= 0 && n <= 9 ? static_cast<char>('0' + n) : static_cast<char>(n + 55);
}

std::tm AhoraLocal() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The _r form fills the caller's structure instead of a buffer shared by the whole process.
  localtime_r(&now, &local);
  return local;
}

std::string CodigoHora(const std::tm& time) {
  std::string code;
  code += DigitoBase36(time.tm_mday);
  code += DigitoBase36(time.tm_hour);
  // The mask keeps the code at five characters: minute 7 gives "07".
  code += AplicarMascara("@@", time.tm_min);
  code += DigitoBase36(time.tm_sec / 10);
  return code;
}

std::string CodigoHora() {
  return CodigoHora(AhoraLocal());
}

std::string Mayusculas(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string FechaHoraArchivo(const std::tm& time) {
  // tm_year counts from 1900, so 103 gives 2003 and "03". The second remainder brings a negative
  // first one back into 0 to 99.
  const std::string year = AplicarMascara("@@", ((time.tm_year + 1900) % 100 + 100) % 100);
  // tm_mon counts from 0, hence the 1 added.
  return year + AplicarMascara("@@", time.tm_mon + 1) + AplicarMascara("@@", time.tm_mday) + "_" +
         AplicarMascara("@@", time.tm_hour) + AplicarMascara("@@", time.tm_min);
}

}  // namespace common
