// The wire format read back from memory: values, requests and replies come back exactly through
// frames of any size, and bytes that break the format are refused with the fault named.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "net/NetTestSupport.h"
#include "platform/net/Reply.h"
#include "platform/net/Request.h"

namespace {

using namespace platform;
using test::Frame;
using test::MemoryChannel;

// Order matters as well as content: other tests build one field per value from this list and pick
// items by position, such as 4 (the word) and 16 (the accented string). Add new values at the end,
// or adjust those indexes.
std::vector<WireValue> EveryKind() {
  std::string blob;
  // Holds each byte value from 0 to 255 once, so a blob is shown to pass zero bytes and bytes that
  // are not UTF-8 unchanged.
  for (int i = 0; i < 256; ++i) blob.push_back(static_cast<char>(i));
  // The extremes are deliberate. The smallest currency is -9223372036854775808 ten-thousandths,
  // reached in two steps because its positive literal does not fit 64 bits. The time 86399999 is
  // the last millisecond of a day. The timestamp is day 739000 in milliseconds plus 3723004, that
  // is 01:02:03.004. The bytes value gives its length because it starts with a zero.
  return {
      WireValue::Null(),
      WireValue::Boolean(true),
      WireValue::Boolean(false),
      WireValue::SmallInt(-32768),
      WireValue::Word(65535),
      WireValue::Integer(std::numeric_limits<std::int32_t>::min()),
      WireValue::LargeInt(std::numeric_limits<std::int64_t>::max()),
      WireValue::Float64(-0.1),
      WireValue::Float64(1e308),
      WireValue::Currency(-922337203685477LL * 10000 - 5808),  // the smallest currency
      WireValue::Currency(12345678),                           // 1234.5678
      WireValue::Bcd("-123456789012345678.0123"),
      WireValue::Date(1),       // 0001-01-01
      WireValue::Date(739000),  // a day of 2024
      WireValue::Time(86399999),
      WireValue::Timestamp(739000LL * 86400000 + 3723004),
      WireValue::String("Año, señal, línea, €uro: «ZORVEL»"),
      WireValue::String(""),
      WireValue::Blob(blob),
      WireValue::Blob(""),
      WireValue::Bytes(std::string("\0\x01\xFE", 3)),
  };
}

// Writes with frames of `framePayload` bytes, reads back in pieces of `piece` bytes.
// A reply's writer finishes its message itself (`finished`).
template <typename WriteF, typename ReadF>
void RoundTrip(std::uint32_t framePayload, std::size_t piece, WriteF write, ReadF read,
               bool finished = false) {
  // The written bytes are gathered here first and handed to a second channel for reading, so frame
  // size and read size vary independently.
  MemoryChannel channel;
  MessageWriter out(ChannelSink(channel), framePayload);
  write(out);
  // A message must be finished exactly once. ReplyWriter::End has already done it for replies,
  // which is why those callers pass `finished` as true.
  if (!finished) out.Finish();
  MemoryChannel in(channel.Output, piece);
  WireLimits limits;
  MessageReader reader(in, limits);
  ASSERT_TRUE(reader.BeginMessage());
  read(reader);
  // Both checks are needed: the first fails if `read` left part of the message unread, the second
  // if the writer produced anything after it. Input that stops between messages makes BeginMessage
  // return false; input that stops inside one is an error.
  EXPECT_TRUE(reader.AtMessageEnd());
  EXPECT_FALSE(reader.BeginMessage());
}

TEST(WireValue, EveryKindRoundTripsThroughAnyFrameSize) {
  const std::vector<WireValue> values = EveryKind();
  // A frame of 1 byte splits every number and text across frames, 7 puts the cuts at shifting
  // places, and 4096 lets many values share a frame. The piece sizes do the same to the reads,
  // down to cutting the five-byte frame header.
  for (std::uint32_t frame : {1u, 7u, 4096u}) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
      SCOPED_TRACE("frame " + std::to_string(frame) + ", piece " + std::to_string(piece));
      // ReadValues is told how many values to expect; the list itself is written without relying
      // on the reader to find its end.
      RoundTrip(
          frame, piece, [&](MessageWriter& out) { WriteValues(out, values); },
          [&](MessageReader& in) { EXPECT_EQ(ReadValues(in, values.size()), values); });
    }
  }
}

TEST(WireValue, FramesNeverPassTheBound) {
  MemoryChannel channel;
  std::vector<std::size_t> sizes;
  // This sink stands in for ChannelSink so that each frame's payload size can be noted. The frame
  // header comes separately and does not count towards the bound of 100.
  MessageWriter out(
      [&](std::string_view header, std::string_view payload) {
        sizes.push_back(payload.size());
        channel.Write(header, payload);
      },
      100);
  WriteValue(out, WireValue::Blob(std::string(1000, 'x')));
  out.Finish();
  // A kind byte and a four-byte length precede the 1000 bytes, so 1005 bytes leave as ten frames
  // of 100 and a last one of 5. Checking the count also catches a writer that adds an empty
  // closing frame.
  ASSERT_EQ(sizes.size(), 11u);
  for (std::size_t n : sizes) EXPECT_LE(n, 100u);
}

// A room kept between messages (as a connection keeps it): each message's frames are those of a
// writer of its own, whatever the messages before it left there, a message abandoned half-way
// included.
TEST(WireValue, FramesGatheredInAKeptRoomAreThoseOfAFreshWriter) {
  const std::vector<WireValue> values = EveryKind();
  // The yardstick: the same message from a writer with no shared room, so nothing from earlier
  // messages can affect its bytes.
  const auto fresh = [](std::uint32_t frame, const auto& write) {
    MemoryChannel channel;
    MessageWriter out(ChannelSink(channel), frame);
    write(out);
    out.Finish();
    return channel.Output;
  };
  const auto all = [&](MessageWriter& out) { WriteValues(out, values); };
  const auto one = [](MessageWriter& out) { WriteText(out, "DEF_QUERY"); };
  // Declared outside the loop on purpose: what the 7-byte frames leave in it is still there when
  // the 4096-byte frames begin.
  std::string room;
  for (std::uint32_t frame : {7u, 4096u}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    {
      // The writer goes out of scope without Finish, leaving unsent bytes behind in `room`. The
      // block ends its life before the next writer takes the same room.
      MemoryChannel abandoned;
      MessageWriter out(ChannelSink(abandoned), frame, &room);
      WriteText(out, "bytes of a message never finished");
    }
    // The long message goes first and the short one second, so leftovers of the long one would
    // show in the short one. std::function gives the two lambdas, which have different types, a
    // common type for the list.
    for (const auto& write :
         {std::function<void(MessageWriter&)>(all), std::function<void(MessageWriter&)>(one)}) {
      MemoryChannel channel;
      MessageWriter out(ChannelSink(channel), frame, &room);
      write(out);
      out.Finish();
      EXPECT_EQ(channel.Output, fresh(frame, write));
    }
  }
}

// Runs of ASCII are checked eight bytes at a time: a fault right after, inside or at the end of
// such a run, and a sequence cut at the text's end, are still found.
TEST(WireValue, Utf8CheckFindsFaultsAfterAsciiRuns) {
  const std::string ascii = "Central de Bogota 12";  // 20 bytes: two whole words and a tail
  // In the last case the two-byte character ends at offset 9, so groups of eight counted from
  // there are out of step with the start of the text. The lone \xC3 at offset 24 is then the last
  // byte of the second group and of the text, where a check of whole words could miss it.
  const struct {
    std::string Text;
    bool Valid;
  } cases[] = {
      {"", true},
      {ascii, true},
      {ascii + "\xC3\xA1" + ascii, true},
      {std::string(8, 'a') + "\xE2\x82\xAC", true},
      {std::string(8, 'a') + "\xC3", false},
      {std::string(16, 'a') + "\xFF" + std::string(8, 'a'), false},
      {std::string(9, 'a') + "\x80" + std::string(8, 'a'), false},
      {ascii + "\xC0\xAF", false},      // an overlong "/"
      {ascii + "\xED\xA0\x80", false},  // a surrogate
      {std::string(7, 'a') + "\xC3\xA1" + std::string(15, 'a') + "\xC3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(IsUtf8(c.Text), c.Valid);
  }
}

// Holds one change of each kind: an insert has only new values, a delete only old ones, a modify
// both. Each row that is present has three values, one per field, which WriteRequest insists on.
Request SampleResolve() {
  Request r;
  r.Header.Service = "DEF_QUERY";
  r.Header.Session = "DEFSESSION";
  r.Header.Kind = RequestKind::Resolve;
  r.Header.AllOrNothing = true;
  r.Header.PreStatements = {
      {"DELETE FROM infoMT WHERE idProyecto=:idProyecto", {{"idProyecto", WireValue::Integer(7)}}}};
  ResolveDataset d;
  d.Header = {
      "select * from infoMT where idProyecto=:idProyecto",
      "infoMT",
      "idProyecto;Origen;Destino",
      {test::FieldFor("idProyecto", ValueKind::Integer),
       test::FieldFor("Origen", ValueKind::String), test::FieldFor("Valor", ValueKind::Float)}};
  d.Header.Fields[0].Required = true;
  d.Changes = {
      {WireChangeKind::Insert,
       {},
       {WireValue::Integer(7), WireValue::String("Bogotá"), WireValue::Float64(1.5)}},
      {WireChangeKind::Modify,
       {WireValue::Integer(7), WireValue::String("Cúcuta"), WireValue::Null()},
       {WireValue::Integer(7), WireValue::String("Cúcuta"), WireValue::Float64(2)}},
      {WireChangeKind::Delete,
       {WireValue::Integer(7), WireValue::String("Neiva"), WireValue::Float64(3)},
       {}},
  };
  r.Datasets = {d, d};
  // The datasets are otherwise equal, so this name is what lets a test tell that it has reached
  // the second one.
  r.Datasets[1].Header.TableName = "*";
  return r;
}

TEST(WireRequest, ResolveRoundTripsStepByStep) {
  const Request sent = SampleResolve();
  RoundTrip(
      16, 5, [&](MessageWriter& out) { WriteRequest(out, sent); },
      [&](MessageReader& in) {
        RequestReader reader(in);
        EXPECT_EQ(reader.ReadHeader(), sent.Header);
        EXPECT_FALSE(reader.Consumed());
        DatasetHeader header;
        for (const ResolveDataset& d : sent.Datasets) {
          ASSERT_TRUE(reader.NextDataset(header));
          EXPECT_EQ(header, d.Header);
          // One object serves all the changes, so NextChange must clear what the last one left.
          // After the modify, for instance, the delete must come back with empty new values.
          Change change;
          for (const Change& c : d.Changes) {
            ASSERT_TRUE(reader.NextChange(change));
            EXPECT_EQ(change, c);
          }
          EXPECT_FALSE(reader.NextChange(change));
        }
        // The request counts as consumed once NextDataset has reported that no dataset is left.
        EXPECT_FALSE(reader.NextDataset(header));
        EXPECT_TRUE(reader.Consumed());
      });
}

TEST(WireRequest, UnreadChangesAreSkipped) {
  const Request sent = SampleResolve();
  RoundTrip(
      16, 5, [&](MessageWriter& out) { WriteRequest(out, sent); },
      [&](MessageReader& in) {
        RequestReader reader(in);
        reader.ReadHeader();
        DatasetHeader header;
        ASSERT_TRUE(reader.NextDataset(header));
        ASSERT_TRUE(reader.NextDataset(header));  // the first dataset's changes skipped
        EXPECT_EQ(header.TableName, "*");
        // This leaves the second dataset's three changes unread. RoundTrip then checks that the
        // message is at its end, so SkipRest must really pass over their bytes.
        reader.SkipRest();
        EXPECT_TRUE(reader.Consumed());
      });
}

TEST(WireRequest, ChangeWithTooFewValuesIsNotWritten) {
  Request r = SampleResolve();
  // Leaves two values for three fields. The writer must throw std::invalid_argument instead of
  // sending a row that does not match its field definitions.
  r.Datasets[0].Changes[0].NewValues.pop_back();
  MemoryChannel channel;
  MessageWriter out(ChannelSink(channel), 1024);
  EXPECT_THROW(WriteRequest(out, r), std::invalid_argument);
}

TEST(WireReply, SectionsRoundTrip) {
  const std::vector<WireValue> values = EveryKind();
  std::vector<WireFieldDef> fields;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Each field takes its kind from the value in the same column, so the row always matches its
    // definitions, including the column whose value is null.
    fields.push_back(test::FieldFor("c" + std::to_string(i), values[i].Kind));
  }
  fields[4].AutoIncrement = true;
  const LogonReply logon{LogonOutcome::Success, true, false, true, "Begoña", {2, 3, 40}};
  RoundTrip(
      64, 1,
      [&](MessageWriter& out) {
        ReplyWriter w(out, "kbmMW_1.0");
        w.Logon(logon);
        w.Fields(fields);
        w.AddRow(values);
        w.AddRow(values);
        w.AddResolveError({1, 2, 3, "Llave duplicada"});
        w.AddRefreshedRow({0, 4, {WireValue::Integer(1004)}});
        w.End(false, 0, {}, 42);
      },
      [&](MessageReader& in) {
        // The name is given in another letter case than the writer used, so the reader must
        // compare it without regard to case.
        const ClientResult r = ReadReply(in, "KBMMW_1.0", nullptr);
        EXPECT_TRUE(r.HasFields);
        EXPECT_EQ(r.Fields, fields);
        EXPECT_EQ(r.Rows, (std::vector<WireRow>{values, values}));
        EXPECT_EQ(r.ResolveErrors, (std::vector<ResolveError>{{1, 2, 3, "Llave duplicada"}}));
        EXPECT_EQ(r.RefreshedRows, (std::vector<RefreshedRow>{{0, 4, {WireValue::Integer(1004)}}}));
        EXPECT_EQ(r.RowsAffected, 42);
        EXPECT_EQ(r.Logon, logon);
      },
      true);
}

// Rows encoded ahead of the reply (a batch read under one hold of the engine) leave as the very
// bytes, frame for frame, of the same rows added one by one, in order with them.
TEST(WireReply, EncodedRowsAreTheBytesOfAddedRows) {
  const std::vector<WireValue> values = EveryKind();
  std::vector<WireFieldDef> fields;
  for (std::size_t i = 0; i < values.size(); ++i) {
    fields.push_back(test::FieldFor("c" + std::to_string(i), values[i].Kind));
  }
  const WireRow other = [&] {
    WireRow row = values;
    // At 300 bytes the text spans several frames of 1 or 64 bytes yet fits in one of 4096. Column
    // 16 is the accented string in EveryKind, so the kind still matches its field.
    row[16] = WireValue::String(std::string(300, 'z'));
    return row;
  }();
  for (std::uint32_t frame : {1u, 64u, 4096u}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const auto reply = [&](bool encoded) {
      MemoryChannel channel;
      MessageWriter out(ChannelSink(channel), frame);
      ReplyWriter w(out, "kbmMW_1.0");
      w.Fields(fields);
      w.AddRow(values);
      if (encoded) {
        EncodedRows rows;
        for (const WireRow* row : {&other, &values, &other}) {
          // Values go straight into the batch's buffer with the same WriteValue that writes to a
          // message.
          WireBuffer& b = rows.BeginRow();
          for (const WireValue& v : *row) WriteValue(b, v);
        }
        EXPECT_EQ(rows.Count(), 3u);
        w.AddRows(rows);
        rows.Clear();
        // A cleared batch must add nothing. Even one stray byte here would make this reply differ
        // from the one built row by row.
        w.AddRows(rows);
      } else {
        w.AddRow(other);
        w.AddRow(values);
        w.AddRow(other);
      }
      w.End(false, 0, {}, 0);
      return channel.Output;
    };
    const std::string bytes = reply(true);
    EXPECT_EQ(bytes, reply(false));
    MemoryChannel in(bytes, 5);
    WireLimits limits;
    MessageReader reader(in, limits);
    ASSERT_TRUE(reader.BeginMessage());
    EXPECT_EQ(ReadReply(reader, "kbmMW_1.0", nullptr).Rows,
              (std::vector<WireRow>{values, other, values, other}));
  }
  MemoryChannel channel;
  MessageWriter out(ChannelSink(channel), 64);
  ReplyWriter w(out, "kbmMW_1.0");
  // Rows need the fields sent first. The batch is empty, so the refusal depends on the order of
  // calls and not on the content.
  EXPECT_THROW(w.AddRows(EncodedRows()), std::logic_error);
}

TEST(WireReply, FailureCarriesCodeAndText) {
  RoundTrip(
      64, 1,
      [&](MessageWriter& out) {
        ReplyWriter w(out, "kbmMW_1.0");
        w.Fields({test::FieldFor("a", ValueKind::Integer)});
        w.AddRow({WireValue::Integer(1)});
        // The failure comes after a row has already gone out, so the reader learns of it only at
        // the end of the reply. It must throw then, and not return the rows it holds. RoundTrip's
        // end check still runs afterwards, so the whole message must have been read before the
        // throw.
        w.End(true, 9729, "Key violation in table 'Proyectos'", 0);
      },
      [&](MessageReader& in) {
        try {
          ReadReply(in, "kbmMW_1.0", nullptr);
          ADD_FAILURE() << "no failure";
        } catch (const ERequestError& e) {
          EXPECT_EQ(e.Code, 9729);
          EXPECT_STREQ(e.what(), "Key violation in table 'Proyectos'");
        }
      },
      true);
}

// Reads a request from raw bytes as the server does; returns the wire error's text.
std::string RequestFault(const std::string& bytes, WireLimits limits = {}) {
  // Only ELinkError becomes text. Any other exception leaves this function and fails the calling
  // test, so a fault reported with the wrong type is not hidden.
  MemoryChannel channel(bytes);
  MessageReader in(channel, limits);
  try {
    if (!in.BeginMessage()) return "no message";
    RequestReader reader(in);
    reader.ReadHeader();
    DatasetHeader header;
    Change change;
    // Reads everything to the end, because some faults, such as an unknown change kind, show only
    // when the datasets and their changes are read.
    while (reader.NextDataset(header)) {
      while (reader.NextChange(change)) {
      }
    }
  } catch (const ELinkError& e) {
    return e.what();
  }
  return "accepted";
}

// The payload of a rows request up to its statement, then `tail`.
std::string RowsPayload(const std::string& tail) {
  std::string p = test::RequestBytes(test::RowsRequest("@x"));
  p = p.substr(5);  // drop the frame header
  // The last four bytes are the parameter count, zero in this request. Dropping them lets `tail`
  // supply its own count and parameters.
  return p.substr(0, p.size() - 4) + tail;
}

TEST(WireRequest, BrokenBytesAreRefused) {
  const std::string good =
      test::RequestBytes(test::RowsRequest("@x", {{"p", WireValue::Integer(1)}}));
  const std::string payload = good.substr(5);
  const std::string noParams = RowsPayload("");
  // The length is explicit because the literal contains zero bytes, at which a plain conversion
  // would stop.
  const std::string u32One("\x01\0\0\0", 4);
  WireLimits small;
  small.MaxFramePayload = 16;
  // After `noParams`, the first `u32One` is a count of one parameter, the second the length of its
  // name "p"; the next byte is the value's kind. The time bytes are 0x05265C00, or 86400000, one
  // millisecond past the last valid one. The unknown request kind replaces the byte at offset 40,
  // a place that moves if the header texts written by RowsRequest change length.
  const struct {
    const char* Label;
    std::string Bytes;
    const char* Fault;
    WireLimits Limits;
  } cases[] = {
      {"frame past the bound", good, "Un bloque supera la longitud permitida.", small},
      {"huge length",
       Frame("", kFrameLast, 0x7FFFFFFF),
       "Un bloque supera la longitud permitida.",
       {}},
      {"unknown flags", Frame(payload, 3), "Un bloque trae indicadores desconocidos.", {}},
      {"empty inner frame",
       Frame("", 0) + Frame(payload),
       "Un bloque dentro de un mensaje está vacío.",
       {}},
      {"truncated header",
       good.substr(0, 3),
       "Se perdió la conexión: el otro extremo cerró la conexión a mitad de un mensaje.",
       {}},
      {"truncated payload",
       good.substr(0, good.size() - 1),
       "Se perdió la conexión: el otro extremo cerró la conexión a mitad de un mensaje.",
       {}},
      {"message ends early",
       Frame(payload.substr(0, payload.size() - 2)),
       "Un mensaje termina antes de su último valor.",
       {}},
      {"bytes after the end",
       Frame(payload + "x"),
       "Un mensaje trae bytes después de su final.",
       {}},
      {"unknown kind",
       Frame(payload.substr(0, 40) + "\x09"),
       "Una petición es de una clase desconocida.",
       {}},
      {"too many params", Frame(noParams + "\xFF\xFF\xFF\xFF"), "Demasiados parámetros.", {}},
      {"unknown value kind",
       Frame(noParams + u32One + u32One + "p" + "\x0F"),
       "Un valor es de una clase desconocida.",
       {}},
      {"bad Boolean",
       Frame(noParams + u32One + u32One + "p" + "\x01\x02"),
       "Un valor lógico no es 0 ni 1.",
       {}},
      {"time past the day",
       Frame(noParams + u32One + u32One + "p" + "\x0A" + std::string("\x00\x5C\x26\x05", 4)),
       "Una hora cae fuera del día.",
       {}},
      {"BCD not a number",
       Frame(noParams + u32One + u32One + "p" + "\x08" + u32One + "x"),
       "Un valor BCD no es un número decimal.",
       {}},
      {"text not UTF-8",
       Frame(noParams + u32One + u32One + "p" + "\x0C" + u32One + "\xC3"),
       "Un texto no está en UTF-8.",
       {}},
      {"value past the bound",
       Frame(noParams + u32One + u32One + "p" + "\x0D" + "\xFF\xFF\xFF\x7F"),
       "Un valor supera la longitud permitida.",
       {}},
      {"name past the bound",
       Frame(std::string("\xFF\xFF\xFF\x00", 4)),
       "Un texto supera la longitud permitida.",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(RequestFault(c.Bytes, c.Limits), c.Fault);
  }
  // The unaltered request passes, so the refusals above come from what each case changed.
  EXPECT_EQ(RequestFault(good), "accepted");
}

TEST(WireRequest, BrokenChangeLogIsRefused) {
  Request r = SampleResolve();
  std::string bytes = test::RequestBytes(r);
  std::string payload = bytes.substr(5);
  // The first change's kind byte follows the first dataset's field definitions: make it 4.
  const std::size_t at = payload.find(std::string("\x01\x01\x04\x07\0\0\0", 7));
  ASSERT_NE(at, std::string::npos);
  payload[at + 1] = 4;
  EXPECT_EQ(RequestFault(Frame(payload)), "Un cambio es de una clase desconocida.");
}

}  // namespace
