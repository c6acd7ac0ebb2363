/*
 * Checks how engine errors are raised, described and named, and how text moves between
 * Windows-1252 and UTF-8. Raising records the table, field, index, extra text and OS error in a
 * context kept per thread, and the exception carries its own copy of such details. GetErrorMessage
 * and GetErrorContext read that context after the exception has been caught, so a case must query
 * it before raising the next error.
 */
#include "engine/base/EngineError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "engine/base/Charset.h"
#include "engine/base/OsError.h"

namespace engine {
namespace {

// Raises and returns the exception, so each case can look at what it carries.
EQUENTOEngineError Raise(std::uint16_t code, std::string_view table = {},
                         std::string_view field = {}, std::string_view index = {},
                         std::string_view extra = {}) {
  try {
    RaiseTableError(code, table, field, index, extra);
  } catch (const EQUENTOEngineError& e) {
    // Returning a copy lets the caller inspect the exception after the handler has ended, while
    // the thread's context keeps the values for GetErrorMessage.
    return e;
  }
  ADD_FAILURE() << "RaiseEngineError returned";
  return EQUENTOEngineError(0);
}

// One raised error with its context texts and the message they must produce; an empty text stands
// for a part that is not given.
struct MessageCase {
  std::uint16_t code;
  const char* table;
  const char* field;
  const char* index;
  const char* extra;
  const char* expected;
};

TEST(EngineErrorTest, MessagesFillPlaceholdersInOrder) {
  // Placeholders follow the wording of each message, not the order of the arguments: 9729 names
  // the index before the table. A missing table leaves empty quotes, and a code without a text of
  // its own gets the unknown-error message.
  const MessageCase cases[] = {
      {9729, "Clientes", "", "ByName", "",
       "Duplicate key found in the index 'ByName' of the table 'Clientes'"},
      {9730, "T", "Edad", "", "",
       "The value for the field 'Edad' in the table 'T' is below the minimum allowable value"},
      {11010, "", "", "", "", "Table '' does not exist"},
      {11949, "", "", "", "Expected FROM", "SQL error - Expected FROM"},
      {0, "T", "", "", "", "An unknown error occurred"},
      {11284, "T", "", "", "", "An unknown error occurred"},
      {12345, "T", "", "", "", "An unknown error occurred"},
  };
  for (const auto& c : cases) {
    const auto e = Raise(c.code, c.table, c.field, c.index, c.extra);
    EXPECT_EQ(e.ErrorCode, c.code);
    EXPECT_EQ(GetErrorMessage(c.code), c.expected) << c.code;
    EXPECT_EQ(std::string(e.what()),
              "QUENTO Engine Error # " + std::to_string(c.code) + " " + c.expected);
  }
}

TEST(EngineErrorTest, OsErrorFillsTheUnknownOsMessage) {
  SetOSError(13);
  const auto e = Raise(QUENTO_OSUNKNOWN, "Tabla");
  // The OS error is cleared before the checks, which shows that 13 was captured when the error was
  // raised. It also leaves 0 behind for later cases that expect no OS error.
  SetOSError(0);
  EXPECT_EQ(e.OSErrorCode, 13);
  EXPECT_EQ(GetErrorMessage(QUENTO_OSUNKNOWN),
            "An unknown operating system error 13 occurred with the table 'Tabla'");
}

TEST(EngineErrorTest, ContextItemsAndNames) {
  Raise(9729, "T", "F", "I", "X");
  EXPECT_EQ(GetErrorContext(ecTable), "T");
  EXPECT_EQ(GetErrorContext(ecField), "F");
  EXPECT_EQ(GetErrorContext(ecIndex), "I");
  EXPECT_EQ(GetErrorContext(ecExtra), "X");
  EXPECT_EQ(GetErrorContext(ecOSErrorCode), "0");
  // An item number outside the known ones gives an empty text, below zero as well as above the
  // range.
  EXPECT_EQ(GetErrorContext(9), "");
  EXPECT_EQ(GetErrorContext(-1), "");
  EXPECT_EQ(GetLastErrorCode(), 9729);
  EXPECT_EQ(GetErrorName(0), "QUENTO_NONE");
  // A code can have a name without having a message: 11284 gave the unknown-error text above.
  EXPECT_EQ(GetErrorName(11284), "QUENTO_REMOTECALLBACK");
  EXPECT_EQ(GetErrorName(9729), "QUENTO_KEYVIOL");
  EXPECT_EQ(GetErrorName(1), "");
}

TEST(EngineErrorTest, LongTextsAreCut) {
  const std::string table(300, 'a');
  // Two limits apply. The name is cut from 300 to 255 characters, and the full message, which
  // would then take 7 + 255 + 16 = 278, is cut to 254.
  const auto e = Raise(11010, table);
  EXPECT_EQ(e.TableName.size(), 255u);
  EXPECT_EQ(GetErrorMessage(11010).size(), 254u);
}

TEST(EngineErrorTest, NonEngineExceptionsAre11047) {
  EXPECT_EQ(GetEngineErrorCode(std::runtime_error("x")), QUENTO_OSUNKNOWN);
  EXPECT_EQ(GetEngineErrorCode(Raise(10258, "T")), 10258);
  // The exception_ptr form must cope with a thrown value that is no exception object at all, here
  // an int.
  EXPECT_EQ(GetEngineErrorCode(std::make_exception_ptr(42)), QUENTO_OSUNKNOWN);
}

TEST(EngineErrorTest, EachThreadBuildsItsExceptionFromItsOwnContext) {
  std::string other_table;
  std::thread other([&] { other_table = Raise(11010, "Otra").TableName; });
  const auto mine = Raise(11010, "Mia");
  // The join must come before other_table is read, because the other thread writes it. The last
  // check shows that the other raise left this thread's context alone.
  other.join();
  EXPECT_EQ(mine.TableName, "Mia");
  EXPECT_EQ(other_table, "Otra");
  EXPECT_EQ(GetErrorContext(ecTable), "Mia");
}

TEST(EngineErrorTest, MessageIsUtf8) {
  // The table name goes in as Windows-1252, where \xF1 is one byte, and comes out of what() as the
  // two bytes \xC3\xB1.
  const auto e = Raise(11010, "A\xF1o");
  EXPECT_EQ(std::string(e.what()), "QUENTO Engine Error # 11010 Table 'A\xC3\xB1o' does not exist");
}

TEST(CharsetTest, RoundTripsEveryByte) {
  std::string all;
  // Byte 0 and the bytes that Windows-1252 leaves undefined are included, so no value may be
  // dropped or merged with another. The loop counter is an int because an 8-bit one would never
  // reach 256.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const auto back = Utf8ToWin1252(Win1252ToUtf8(all));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, all);
  EXPECT_EQ(Win1252ToUtf8("\x80"), "\xE2\x82\xAC");
}

// ASCII is passed eight bytes at a time: a byte beyond it right after, inside or at the end of
// such a run still converts, and the appending form adds to what the text holds.
TEST(CharsetTest, BytesBeyondAsciiAroundLongRuns) {
  const std::string run = "Central de Bogota";  // 17 bytes: two words and a tail
  const struct {
    std::string Bytes;
    std::string Utf8;
  } cases[] = {
      {run, run},
      {run + "\xE9", run + "\xC3\xA9"},
      {"\x80" + run, "\xE2\x82\xAC" + run},
      {run.substr(0, 8) + "\x99" + run.substr(8),
       run.substr(0, 8) + "\xE2\x84\xA2" + run.substr(8)},
      {run.substr(0, 7) + "\xF1" + run.substr(7), run.substr(0, 7) + "\xC3\xB1" + run.substr(7)},
      {"\x81\x8D", "\xC2\x81\xC2\x8D"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Win1252ToUtf8(c.Bytes), c.Utf8) << c.Bytes;
    std::string out = "ya: ";
    AppendWin1252AsUtf8(out, c.Bytes);
    EXPECT_EQ(out, "ya: " + c.Utf8) << c.Bytes;
  }
}

TEST(CharsetTest, RefusesWhatWindows1252CannotHold) {
  // U+20AD is the code point right after the euro sign, so this catches a lookup that is off by
  // one.
  EXPECT_FALSE(Utf8ToWin1252("\xE2\x82\xAD").has_value());  // U+20AD
  EXPECT_FALSE(Utf8ToWin1252("\xC3").has_value());          // cut sequence
  EXPECT_FALSE(Utf8ToWin1252("\xC0\x80").has_value());      // overlong
  EXPECT_FALSE(Utf8ToWin1252("\xFF").has_value());
  EXPECT_EQ(*Utf8ToWin1252("Ma\xC3\xB1"
                           "ana \xE2\x82\xAC"),
            "Ma\xF1"
            "ana \x80");
}

}  // namespace
}  // namespace engine
