/*
 * Checks the byte keys that index pages store and the comparisons that order them. The first tests
 * pin the exact bytes and sizes the encoders give; the KeyOrderTest fixture then builds whole keys
 * from small records and compares them in pairs against an order worked out from the plain values.
 * A sample travels from raw stored bytes to a record, from there to a key through BuildRecordKey,
 * and on to CompareKeys. The closing tests take the deleted-record key, the text key and the
 * plain-byte comparison by themselves.
 */
#include "engine/storage/IndexKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/NumberUtils.h"

namespace engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The encoder is not told the size, so the caller must pass exactly the width it writes: a smaller
// one would let it write past the vector.
template <class Encoder, class T>
Bytes Encode(Encoder encoder, T value, std::size_t size) {
  Bytes out(size);
  encoder(value, out.data());
  return out;
}

TEST(IndexKeyTest, EncodersWriteOrderedBigEndianBytes) {
  // Signed integers are stored high byte first with the sign bit flipped, so an unsigned byte
  // comparison gives numeric order: -1 is FFFFFFFF and becomes 7FFFFFFF, just below 0 as 80000000.
  EXPECT_EQ(Encode(IntegerToKey, -1, 4), (Bytes{0x7F, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Encode(IntegerToKey, 0, 4), (Bytes{0x80, 0, 0, 0}));
  EXPECT_EQ(Encode(IntegerToKey, 1, 4), (Bytes{0x80, 0, 0, 1}));
  EXPECT_EQ(Encode(SmallIntToKey, std::int16_t{-32768}, 2), (Bytes{0, 0}));
  // A word has no sign, so its bytes are only put in high-to-low order and no bit is flipped.
  EXPECT_EQ(Encode(WordToKey, std::uint16_t{0x1234}, 2), (Bytes{0x12, 0x34}));
  EXPECT_EQ(Encode(LargeIntToKey, std::int64_t{-2}, 8),
            (Bytes{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}));
  EXPECT_EQ(Encode(CurrencyToKey, std::int64_t{123456}, 8),
            Encode(LargeIntToKey, std::int64_t{123456}, 8));
  // A negative double has all its bits inverted, so that a larger magnitude sorts lower: -2.0 is
  // C000000000000000 and becomes 3FFFFFFFFFFFFFFF, below -1.0 at 400FFFFFFFFFFFFF. A positive one
  // has only its sign bit set: 1.0 goes from 3FF0... to BFF0...
  EXPECT_EQ(Encode(FloatToKey, -2.0, 8), (Bytes{0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Encode(FloatToKey, -1.0, 8), (Bytes{0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Encode(FloatToKey, 1.0, 8), (Bytes{0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Encode(FloatToKey, 0.0, 8), (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0}));
  // Negative zero must give the same key as zero, since the two are equal as values; inverting its
  // bits like those of other negatives would give 7FFF... instead.
  EXPECT_EQ(Encode(FloatToKey, -0.0, 8), (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Encode(FloatToKey, 2.0, 8), (Bytes{0xC0, 0, 0, 0, 0, 0, 0, 0}));
  Bytes inverted = {0, 1, 255, 7};
  // Only the first three bytes are inverted; the 7 after them shows that the length is respected.
  InvertKeyBytes(inverted.data(), 3);
  EXPECT_EQ(inverted, (Bytes{255, 254, 0, 7}));
  EXPECT_EQ(NegateInt(5), -5);
  // The lowest 32-bit integer has no positive counterpart, so it comes back unchanged.
  EXPECT_EQ(NegateInt(-2147483647 - 1), -2147483647 - 1);
}

TEST(IndexKeyTest, KeySizes) {
  TFieldDesc desc = MakeEmptyFieldDesc();
  desc.FieldType = fldBCD;
  desc.PhysSize = 34;
  // A BCD field takes 8 key bytes whatever its 34 stored bytes, because it is keyed as a 64-bit
  // currency value. A string keeps its full physical size.
  EXPECT_EQ(GetFieldKeySize(desc), 8);
  desc.FieldType = fldString;
  desc.PhysSize = 11;
  EXPECT_EQ(GetFieldKeySize(desc), 11);
  TKeyDesc key;
  key.Fields = {MakeKeyField(desc, false), TKeyField{fldBCD, 0, 34, 20, false}};
  // Each field adds one flag byte: 1 + 11 for the string and 1 + 8 for the BCD make 21. A
  // non-unique key adds the record's 4-byte auto-increment number, giving 25.
  EXPECT_EQ(key.KeyLength(), 12u + 9u);
  key.Unique = false;
  EXPECT_EQ(key.KeyLength(), 12u + 9u + 4u);
}

// One key field at offset 9 of a 9 + 1 + 34 byte record; values are written as stored.
class KeyOrderTest : public testing::Test {
 protected:
  // The value holds the bytes as a record stores them, while number and text serve only to work
  // out the expected order. An empty string is therefore not NULL: its value still holds the
  // terminating zero.
  struct Sample {
    Bytes value;  // empty: NULL
    long double number = 0;
    std::string text;
  };

  Bytes Record(const Sample& sample, std::int32_t autoInc = 1) {
    Bytes record(9 + 1 + 34, 0);
    SetRecordAutoInc(record.data(), autoInc);
    // A NULL leaves both the flag at offset 9 and the data after it zero. A value may have at most
    // 34 bytes, the room left behind the flag.
    if (!sample.value.empty()) {
      record[9] = 1;
      std::memcpy(&record[10], sample.value.data(), sample.value.size());
    }
    return record;
  }

  Bytes Key(const TKeyDesc& keyDesc, const Sample& sample) {
    // The filler makes a byte that the key builder fails to write visible in the tests that
    // compare whole keys, where padding has to be 0.
    Bytes key(keyDesc.KeyLength(), 0xCC);
    const Bytes record = Record(sample);
    BuildRecordKey(keyDesc, record.data(), key.data(), record.data());
    return key;
  }

  // Every pair of samples: the keys compare as the values do (NULL lowest), reversed for a
  // descending field and for a descending key.
  void ExpectOrdered(std::uint8_t type, std::uint8_t physSize, const std::vector<Sample>& samples,
                     std::function<int(const Sample&, const Sample&)> compare,
                     std::uint16_t language = 0) {
    // Mode 0 is ascending, mode 1 has a descending field and mode 2 a descending key.
    for (int mode = 0; mode < 3; ++mode) {
      TKeyDesc keyDesc;
      keyDesc.Fields = {TKeyField{type, 0, physSize, 9, mode == 1}};
      keyDesc.Descending = mode == 2;
      keyDesc.LanguageId = language;
      std::vector<Bytes> keys;
      for (const Sample& s : samples) keys.push_back(Key(keyDesc, s));
      for (std::size_t i = 0; i < samples.size(); ++i) {
        // Pairs run in both directions and include each sample with itself, so equality and
        // symmetry are checked as well as order.
        for (std::size_t j = 0; j < samples.size(); ++j) {
          const Sample& a = samples[i];
          const Sample& b = samples[j];
          // With a NULL on either side only the presence of a value counts: NULL against a value
          // gives 0 - 1 = -1, and two NULLs give 0.
          int expected = a.value.empty() || b.value.empty()
                             ? int(!a.value.empty()) - int(!b.value.empty())
                             : compare(a, b);
          // The reversal covers NULL too, which therefore comes last in both descending modes. The
          // results are matched exactly, so a compare function passed in must return -1, 0 or 1.
          if (mode != 0) expected = -expected;
          const int got = CompareKeys(keyDesc, keys[i].data(), keys[j].data(), keys[i].size());
          ASSERT_EQ(got, expected)
              << "type " << int(type) << " mode " << mode << " pair " << i << "," << j;
        }
      }
    }
  }

  static int CompareNumbers(const Sample& a, const Sample& b) {
    // Two comparisons instead of a subtraction keep the result to -1, 0 or 1 and also work for
    // infinities, whose difference would not be a number.
    return (a.number > b.number) - (a.number < b.number);
  }

  template <class T>
  static Sample Raw(T value) {
    Sample s;
    // The size of T becomes the stored size, so T must match the physical size of the field under
    // test, such as a 16-bit type for a two-byte boolean.
    s.value.resize(sizeof value);
    std::memcpy(s.value.data(), &value, sizeof value);
    return s;
  }
  template <class T>
  static Sample Number(T value) {
    Sample s = Raw(value);
    s.number = static_cast<long double>(value);
    return s;
  }

  template <class T, class Distribution>
  std::vector<Sample> Numbers(Distribution distribution, std::vector<T> fixed) {
    // The list starts with a NULL, followed by the chosen edge values and 60 random ones.
    std::vector<Sample> samples = {Sample{}};
    for (T v : fixed) samples.push_back(Number(v));
    for (int i = 0; i < 60; ++i) samples.push_back(Number(static_cast<T>(distribution(random_))));
    return samples;
  }

  // The fixed seed repeats the same values on each run, and as every test gets a new fixture, the
  // draws of one test do not shift those of another.
  std::mt19937_64 random_{20240501};
};

TEST_F(KeyOrderTest, IntegerTypesSortInValueOrder) {
  ExpectOrdered(fldSmallInt, 2,
                Numbers<std::int16_t>(std::uniform_int_distribution<int>(-32768, 32767),
                                      {-32768, -1, 0, 1, 32767}),
                CompareNumbers);
  ExpectOrdered(fldWord, 2,
                Numbers<std::uint16_t>(std::uniform_int_distribution<int>(0, 65535), {0, 65535}),
                CompareNumbers);
  // Dates and times are keyed as 32-bit integers, so all three types go through the same samples
  // over the full range.
  for (std::uint8_t type : {fldInteger, fldDate, fldTime}) {
    ExpectOrdered(
        type, 4,
        Numbers<std::int32_t>(std::uniform_int_distribution<std::int32_t>(INT32_MIN, INT32_MAX),
                              {INT32_MIN, -1, 0, 1, INT32_MAX}),
        CompareNumbers);
  }
  ExpectOrdered(fldLargeInt, 8,
                Numbers<std::int64_t>(std::uniform_int_distribution<std::int64_t>(),
                                      {INT64_MIN, -1, 0, 1, INT64_MAX}),
                CompareNumbers);
  ExpectOrdered(fldBoolean, 2, {Sample{}, Number<std::uint16_t>(0), Number<std::uint16_t>(1)},
                CompareNumbers);
}

TEST_F(KeyOrderTest, FloatsSortInValueOrder) {
  // Both zeros are in the list and count as equal, so their keys must match; 5e-324 and -5e-324
  // are the nearest doubles on either side of them.
  std::vector<Sample> samples = Numbers<double>(
      std::uniform_real_distribution<double>(-1e6, 1e6),
      {-2.0, -1.0, -0.0, 0.0, 1.0, 2.0, -1e308, 1e308, 5e-324, -5e-324, -INFINITY, INFINITY});
  // Uniform draws up to a million rarely give small magnitudes, so these take a random power of
  // ten with alternating sign.
  for (int i = 0; i < 40; ++i) {
    const double exponent = std::uniform_real_distribution<double>(-300, 300)(random_);
    samples.push_back(Number((i % 2 ? -1 : 1) * std::pow(10.0, exponent)));
  }
  ExpectOrdered(fldFloat, 8, samples, CompareNumbers);
  ExpectOrdered(fldTimeStamp, 8, samples, CompareNumbers);
}

TEST_F(KeyOrderTest, BcdSortsAsItsCurrencyValue) {
  std::vector<Sample> samples = {Sample{}};
  std::uniform_int_distribution<std::int64_t> currency(-99999999999999, 99999999999999);
  for (int i = 0; i < 60; ++i) {
    // The first three values are -1, 0 and 1; the others have up to 14 digits, four of them
    // decimals.
    const std::int64_t c = i < 3 ? i - 1 : currency(random_);
    TBcd bcd;
    ASSERT_TRUE(CurrencyToBCD(c, 4, bcd));
    Sample s = Raw(bcd);
    s.number = static_cast<long double>(c);
    samples.push_back(s);
  }
  ExpectOrdered(fldBCD, 34, samples, CompareNumbers);

  // 12.3456 keys like the integer 123456.
  TBcd bcd;
  ASSERT_TRUE(CurrencyToBCD(123456, 4, bcd));
  TKeyDesc keyDesc;
  keyDesc.Fields = {TKeyField{fldBCD, 0, 34, 9, false}};
  const Bytes key = Key(keyDesc, Raw(bcd));
  EXPECT_EQ(key[0], 1);
  EXPECT_EQ(Bytes(key.begin() + 1, key.end()), Encode(LargeIntToKey, std::int64_t{123456}, 8));
}

TEST_F(KeyOrderTest, StringsSortBytewiseForLanguageZero) {
  std::vector<Sample> samples = {Sample{}};
  std::uniform_int_distribution<int> length(0, 10), letter('a', 'd');
  // The list has texts that are prefixes of others and one byte above 7F, which must sort after
  // the letters as an unsigned value.
  for (const char* fixed : {"", "a", "ab", "abc", "abcd", "abd", "b", "\xE9"}) {
    Sample s;
    s.text = fixed;
    s.value.assign(s.text.begin(), s.text.end());
    s.value.push_back(0);
    samples.push_back(s);
  }
  // Four letters and short lengths make shared prefixes and repeated texts likely. Ten letters and
  // the terminator just fill the 11-byte field.
  for (int i = 0; i < 60; ++i) {
    Sample s;
    for (int n = length(random_); n > 0; --n) s.text += static_cast<char>(letter(random_));
    s.value.assign(s.text.begin(), s.text.end());
    s.value.push_back(0);
    samples.push_back(s);
  }
  // An empty text stored with its indicator set (not NULL) still sorts after NULL.
  ExpectOrdered(fldString, 11, samples, [](const Sample& a, const Sample& b) {
    const int c = a.text.compare(b.text);
    return (c > 0) - (c < 0);
  });
}

TEST_F(KeyOrderTest, DescendingStringPutsTheLongerTextFirst) {
  TKeyDesc keyDesc;
  keyDesc.Fields = {TKeyField{fldString, 0, 6, 9, true}};
  Sample abc, abcd;
  abc.value = {'a', 'b', 'c', 0};
  abcd.value = {'a', 'b', 'c', 'd', 0};
  const Bytes a = Key(keyDesc, abc);
  const Bytes b = Key(keyDesc, abcd);
  // The flag and the first five text bytes are inverted, so 'a' (61) becomes 9E and the zero after
  // "abc" becomes FF; the last byte stays 0. At that fifth key byte "abcd" has 9B, which is below
  // FF, so the longer text comes first.
  EXPECT_EQ(a, (Bytes{0xFE, 0x9E, 0x9D, 0x9C, 0xFF, 0xFF, 0x00}));
  EXPECT_LT(CompareKeys(keyDesc, b.data(), a.data(), a.size()), 0);
}

TEST_F(KeyOrderTest, LanguageOrdersStringsFieldByField) {
  // Under Spanish (modern sort) n < ñ < o, while the bytes put ñ (F1) after o.
  std::vector<Sample> samples = {Sample{}};
  // The literal is split after the escape because a following 'a' would be read as another
  // hexadecimal digit.
  for (const char* text : {"n", "\xF1", "o", "nz",
                           "\xF1"
                           "a",
                           "oa", "a"}) {
    Sample s;
    s.text = text;
    s.value.assign(s.text.begin(), s.text.end());
    s.value.push_back(0);
    samples.push_back(s);
  }
  const auto rank = [](const Sample& s) {
    std::string key;
    // Writing ñ as "n~" models the expected order in plain bytes: '~' is above every lowercase
    // letter, so "nz" < "n~" < "o".
    for (char c : s.text) key += c == '\xF1' ? std::string("n~") : std::string(1, c);
    return key;
  };
  ExpectOrdered(
      fldString, 6, samples,
      [&](const Sample& a, const Sample& b) {
        const int c = rank(a).compare(rank(b));
        return (c > 0) - (c < 0);
      },
      3082);

  TKeyDesc keyDesc;
  keyDesc.Fields = {TKeyField{fldString, 0, 6, 9, false}};
  keyDesc.LanguageId = 0;
  // Index 0 is the NULL, so 2 is ñ and 3 is o. With language 0 the bytes decide, and F1 is above
  // 6F.
  const Bytes enye = Key(keyDesc, samples[2]);
  const Bytes o = Key(keyDesc, samples[3]);
  EXPECT_GT(CompareKeys(keyDesc, enye.data(), o.data(), enye.size()), 0);
}

TEST_F(KeyOrderTest, CaseInsensitiveKeysUpperCaseTheText) {
  for (std::uint16_t language : {0, 1033}) {
    TKeyDesc keyDesc;
    keyDesc.Fields = {TKeyField{fldString, 0, 6, 9, false}};
    keyDesc.CaseInsensitive = true;
    keyDesc.LanguageId = language;
    Sample lower, upper;
    lower.value = {'a', 'b', 'c', 0};
    upper.value = {'A', 'B', 'C', 0};
    const Bytes a = Key(keyDesc, lower);
    // The case is folded when the key is built, not when keys are compared, so both texts give
    // identical bytes with either language.
    EXPECT_EQ(a, Key(keyDesc, upper));
    EXPECT_EQ(a, (Bytes{1, 'A', 'B', 'C', 0, 0, 0}));
  }
}

TEST_F(KeyOrderTest, NonUniqueKeysOrderEqualValuesByArrival) {
  TKeyDesc keyDesc;
  keyDesc.Fields = {TKeyField{fldInteger, 0, 4, 9, false}};
  keyDesc.Unique = false;
  const Sample five = Number<std::int32_t>(5);
  Bytes first(keyDesc.KeyLength()), second(keyDesc.KeyLength());
  const Bytes r1 = Record(five, 10), r2 = Record(five, 11);
  BuildRecordKey(keyDesc, r1.data(), first.data(), r1.data());
  BuildRecordKey(keyDesc, r2.data(), second.data(), r2.data());
  // The flag and the integer fill the first 5 bytes; the record's auto-increment number follows in
  // the same ordered form, so 10 sorts before 11 when the values are equal.
  EXPECT_EQ(Bytes(first.begin() + 5, first.end()), Encode(IntegerToKey, 10, 4));
  EXPECT_LT(CompareKeys(keyDesc, first.data(), second.data(), first.size()), 0);
  EXPECT_EQ(CompareKeys(keyDesc, first.data(), second.data(), 5), 0);  // a leading part
  EXPECT_EQ(CompareKeys(keyDesc, first.data(), second.data(), 0), 0);
  // The keys are not built again: a descending key reverses the comparison, unlike a descending
  // field, whose bytes are inverted in the key itself.
  keyDesc.Descending = true;
  EXPECT_GT(CompareKeys(keyDesc, first.data(), second.data(), first.size()), 0);
  keyDesc.Descending = false;
  keyDesc.LanguageId = 1031;
  // With a language set, the comparison must still reach the number after the fields, and still
  // stop when only the first 5 bytes are asked for.
  EXPECT_LT(CompareKeys(keyDesc, first.data(), second.data(), first.size()), 0);
  EXPECT_EQ(CompareKeys(keyDesc, first.data(), second.data(), 5), 0);
}

TEST_F(KeyOrderTest, MultiFieldKeysAndAutoIncFields) {
  // An auto-increment field keys from the header slot with flag 1; a NULL string keys as zero.
  TKeyDesc keyDesc;
  keyDesc.Fields = {TKeyField{fldInteger, fldstAutoInc, 4, 5, false},
                    TKeyField{fldString, 0, 4, 9, false}};
  const Bytes record = Record(Sample{}, 300);
  Bytes key(keyDesc.KeyLength());
  BuildRecordKey(keyDesc, record.data(), key.data(), record.data());
  // 300 is 12C in hexadecimal, so the first field gives 1, 80, 00, 01, 2C; the NULL string gives
  // flag 0 and four zero bytes.
  EXPECT_EQ(key, (Bytes{1, 0x80, 0, 1, 0x2C, 0, 0, 0, 0, 0}));
}

TEST(SpecialKeyTest, DeletedAndTextKeys) {
  std::uint8_t record[9] = {1};
  SetRecordAutoInc(record, 3);
  std::uint8_t key[kDeletedKeySize];
  BuildDeletedKey(record, key, record);
  EXPECT_EQ(Bytes(key, key + 5), (Bytes{1, 0x80, 0, 0, 3}));

  std::uint8_t a[kTextKeySize] = {1, 0, 2}, b[kTextKeySize] = {1, 0, 2};
  std::memcpy(a + 3,
              "\xF1"
              "A",
              2);
  std::memcpy(b + 3, "O", 1);
  // This byte lies behind the word and would put a after b, yet it has no effect until the words
  // are equal.
  a[67] = 9;
  // Under the Spanish order Ñ comes before O although its byte is higher; with language 0 the
  // bytes decide and the result turns round.
  EXPECT_LT(CompareTextKeys(3082, 0, a, b), 0);
  EXPECT_GT(CompareTextKeys(0, 0, a, b), 0);
  std::memcpy(b + 3,
              "\xF1"
              "A",
              2);
  EXPECT_GT(CompareTextKeys(3082, 0, a, b), 0);  // equal words: the record suffix decides
  b[2] = 3;
  EXPECT_LT(CompareTextKeys(3082, 0, a, b), 0);  // the field number comes first
}

// A plain-byte order compares as unsigned bytes from the first, whatever the length: for every
// length around the word sizes, a difference at each position (low and high byte values, so a
// signed or byte-swapped word would order them wrongly) decides, and bytes past N never do.
TEST(SpecialKeyTest, PlainByteOrderIsBytewiseAtEveryLength) {
  const TIndexKeyOrder order;
  const std::pair<std::uint8_t, std::uint8_t> differences[] = {
      {0x00, 0x01}, {0x7F, 0x80}, {0x01, 0xFF}, {0xFE, 0xFF}};
  // Lengths up to 24 take in whole 8-byte words as well as every remainder between them. The extra
  // byte in each buffer also keeps length 0 from using an empty vector.
  for (std::size_t n = 0; n <= 24; ++n) {
    Bytes a(n + 1, 0x80);
    Bytes b(n + 1, 0x80);
    a[n] = 0x00;  // past the compared bytes
    b[n] = 0xFF;
    EXPECT_EQ(order.Compare(a.data(), b.data(), n), 0) << n;
    for (std::size_t at = 0; at < n; ++at) {
      // Read as a signed byte, 80 would be -128 and fall below 7F, so that pair catches a signed
      // comparison.
      for (const auto& [low, high] : differences) {
        Bytes x = a;
        Bytes y = a;
        x[at] = low;
        y[at] = high;
        // A later byte that points the other way must not matter.
        if (at + 1 < n) {
          // A word loaded with its low byte first would give this byte more weight than the one
          // before it and reverse the result.
          x[at + 1] = 0xFF;
          y[at + 1] = 0x00;
        }
        EXPECT_EQ(order.Compare(x.data(), y.data(), n), -1) << n << " at " << at;
        EXPECT_EQ(order.Compare(y.data(), x.data(), n), 1) << n << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace engine
