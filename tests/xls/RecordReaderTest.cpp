// Strings split across CONTINUE records in the ways no writer we have produces but the format
// allows (xlrd reads some of them wrongly, so they are checked here on their own): a phonetic
// block or a rich-text run cut in the middle, a surrogate pair cut between its halves, and the
// splits that leave the bytes inconsistent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xls/RecordReader.h"
#include "platform/xls/RecordStream.h"
#include "platform/xls/XlsError.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A record of type 00FC with the first part as its body, then a CONTINUE record per part.
Bytes Records(const std::vector<Bytes>& parts) {
  Bytes out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::uint16_t type = i == 0 ? 0x00FC : 0x003C;
    out.insert(out.end(), {static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8),
                           static_cast<std::uint8_t>(parts[i].size()),
                           static_cast<std::uint8_t>(parts[i].size() >> 8)});
    out.insert(out.end(), parts[i].begin(), parts[i].end());
  }
  return out;
}

Bytes Latin1(const std::string& ascii) {
  return Bytes(ascii.begin(), ascii.end());
}

Bytes Wide(std::initializer_list<char16_t> units) {
  Bytes out;
  for (const char16_t u : units)
    out.insert(out.end(), {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)});
  return out;
}

Bytes Join(std::initializer_list<Bytes> pieces) {
  Bytes out;
  for (const Bytes& p : pieces) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Reads Count strings from the records made of the parts.
std::vector<std::string> ReadStrings(const std::vector<Bytes>& parts, int count) {
  const Bytes bytes = Records(parts);
  platform::RecordStream records(bytes);
  platform::BiffRecord first;
  records.Next(first);
  platform::RecordReader reader(records, first.body);
  std::vector<std::string> strings(count);
  for (std::string& s : strings) reader.UnicodeString(s, false);
  EXPECT_TRUE(reader.AtEnd());
  return strings;
}

TEST(RecordReader, SkipsAPhoneticBlockCutInTheMiddle) {
  EXPECT_EQ(ReadStrings({Join({{3, 0, 0x04, 6, 0, 0, 0}, Latin1("abc"), {1, 2, 3}}),
                         Join({{4, 5, 6}, {2, 0, 0}, Latin1("de")})},
                        2),
            (std::vector<std::string>{"abc", "de"}));
}

TEST(RecordReader, SkipsARichTextRunCutInTheMiddle) {
  EXPECT_EQ(ReadStrings({Join({{3, 0, 0x08, 2, 0}, Latin1("abc"), {0, 0, 1, 0, 2, 0}}),
                         Join({{5, 0}, {1, 0, 0}, Latin1("f")})},
                        2),
            (std::vector<std::string>{"abc", "f"}));
}

TEST(RecordReader, JoinsASurrogatePairCutBetweenItsHalves) {
  // "x😀" as three UTF-16 units, the low surrogate after the break with its option byte; an
  // unpaired surrogate becomes U+FFFD.
  EXPECT_EQ(ReadStrings({Join({{3, 0, 1}, Wide({u'x', 0xD83D})}), Join({{1}, Wide({0xDE00})}),
                         Join({{2, 0, 1}, Wide({0xDE00, u'y'})})},
                        2),
            (std::vector<std::string>{"x\xF0\x9F\x98\x80", "\xEF\xBF\xBDy"}));
}

TEST(RecordReader, RefusesSplitsThatLeaveTheBytesInconsistent) {
  const auto damaged = [](const std::vector<Bytes>& parts) {
    try {
      ReadStrings(parts, 1);
      return std::string("read");
    } catch (const platform::EXlsError& error) {
      EXPECT_EQ(error.Fault(), platform::XlsFault::Damaged);
      return std::string(error.what());
    }
  };
  // A two-byte character cut after its first byte.
  EXPECT_EQ(damaged({Join({{2, 0, 1}, {'a', 0, 'b'}}), Join({{1}, {0}})}),
            "El libro está dañado (carácter partido entre registros).");
  // Characters promised beyond the last record.
  EXPECT_EQ(damaged({Join({{9, 0, 0}, Latin1("abc")})}),
            "El libro está dañado (registro más corto que sus datos).");
}

}  // namespace
