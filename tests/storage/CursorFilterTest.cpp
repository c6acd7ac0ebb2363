// Filters on a cursor over a real table: the filtered record set (counts, navigation both
// ways), filters added, activated, deactivated and dropped, the filtered set following records
// written and deleted through the cursor, the filter limit and the filter errors, a callback
// that fails during a scan, the AfterOthers order and the evaluation moment of an activation.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/CursorFilters.h"
#include "tests/storage/CursorTestSupport.h"

namespace engine {
namespace {

using namespace cursortest;

constexpr std::uint16_t fCodigo = 1;
constexpr std::uint16_t fNombre = 2;
constexpr std::uint16_t fGrupo = 3;
constexpr std::uint16_t fAlta = 4;

// Codigo INTEGER (primary key), Nombre CHAR(20), Grupo INTEGER, Alta DATE; rows 1..20 with
// Nombre "N<i>", Grupo i mod 3 and Alta day 730120 + i.
class CursorFilterTest : public CursorFixture {
 protected:
  TDataCursor& Table(bool primary = true, const std::string& name = "T") {
    TTableDefinition def;
    def.Fields = {MakeField(fCodigo, "Codigo", fldInteger),
                  MakeField(fNombre, "Nombre", fldString, 20),
                  MakeField(fGrupo, "Grupo", fldInteger), MakeField(fAlta, "Alta", fldDate)};
    if (primary) def.Indexes[0] = IndexDef("", {fCodigo});
    Create(def, name);
    TDataCursor& cursor = OpenCursor(name);
    for (int i = 1; i <= 20; ++i) AppendRow(cursor, i, i % 3);
    return cursor;
  }
  static void AppendRow(TDataCursor& cursor, std::int32_t code, std::int32_t group,
                        std::int32_t day = 0) {
    Row row(cursor);
    row.Int(fCodigo, code).Text(fNombre, "N" + std::to_string(code)).Int(fGrupo, group);
    row.Int(fAlta, day == 0 ? 730120 + code : day);
    cursor.AppendRecord(row.Data(), true);
  }
  static TFilter& TextFilter(TDataCursor& cursor, const std::string& text,
                             bool afterOthers = false) {
    return cursor.AddFilter(
        nullptr, text, nullptr, nullptr,
        {.AfterOthers = afterOthers, .EstimateCounts = true, .CostBased = true});
  }
  static TFilter& CallbackFilter(TDataCursor& cursor, TFilterCallback callback,
                                 bool afterOthers = true) {
    return cursor.AddFilter(
        nullptr, {}, nullptr, std::move(callback),
        {.AfterOthers = afterOthers, .EstimateCounts = true, .CostBased = true});
  }
  // The codes of the record set, forward.
  static std::vector<std::int32_t> Forward(TDataCursor& cursor) {
    std::vector<std::int32_t> codes;
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      codes.push_back(IntField(cursor, record.data(), fCodigo));
    }
    return codes;
  }
  static std::vector<std::int32_t> Backward(TDataCursor& cursor) {
    std::vector<std::int32_t> codes;
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetToEnd();
    while (cursor.GetPriorRecord(record.data()) == 0) {
      codes.push_back(IntField(cursor, record.data(), fCodigo));
    }
    return codes;
  }
  // Positions on the record of Code; its bytes.
  static std::vector<std::uint8_t> Seek(TDataCursor& cursor, std::int32_t code) {
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      if (IntField(cursor, record.data(), fCodigo) == code) return record;
    }
    ADD_FAILURE() << "no record " << code;
    return record;
  }
};

TEST_F(CursorFilterTest, FilterTextsGiveTheirRecordSets) {
  struct Case {
    const char* Text;
    std::vector<std::int32_t> Codes;
  };
  const std::vector<Case> cases = {
      {"Grupo = 1", {1, 4, 7, 10, 13, 16, 19}},
      {"1 = Grupo", {1, 4, 7, 10, 13, 16, 19}},
      {"18 < Codigo", {19, 20}},
      {"NOT (17 >= Codigo)", {18, 19, 20}},
      {"Grupo = 1 AND Codigo > 10", {13, 16, 19}},
      {"Grupo = 2 OR Codigo < 2", {1, 2, 5, 8, 11, 14, 17, 20}},
      {"Nombre LIKE 'N1_'", {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
      {"Nombre = 'N2*'", {2, 20}},
      {"Alta = '2000-01-04'", {3}},
      {"Grupo IS NULL", {}},
      {"Codigo = 70000", {}},
  };
  TDataCursor& cursor = Table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TFilter& filter = TextFilter(cursor, c.Text);
    EXPECT_EQ(cursor.GetRecordCount(), 20);
    cursor.ActivateFilter(&filter);
    EXPECT_TRUE(cursor.RecordSetMode());
    EXPECT_EQ(cursor.GetRecordCount(), static_cast<std::int32_t>(c.Codes.size()));
    EXPECT_EQ(Forward(cursor), c.Codes);
    std::vector<std::int32_t> reversed(c.Codes.rbegin(), c.Codes.rend());
    EXPECT_EQ(Backward(cursor), reversed);
    cursor.DropFilter(&filter);
    EXPECT_FALSE(cursor.RecordSetMode());
    EXPECT_EQ(cursor.GetRecordCount(), 20);
  }
}

TEST_F(CursorFilterTest, FiltersCombineAndComeAndGo) {
  TDataCursor& cursor = Table();
  TFilter& group = TextFilter(cursor, "Grupo = 1");
  TFilter& high = TextFilter(cursor, "Codigo > 10");
  cursor.ActivateFilter(nullptr);
  EXPECT_EQ(Forward(cursor), (std::vector<std::int32_t>{13, 16, 19}));
  cursor.DeactivateFilter(&group);
  EXPECT_EQ(cursor.GetRecordCount(), 10);
  cursor.DeactivateFilter(nullptr);
  EXPECT_FALSE(cursor.RecordSetMode());
  EXPECT_EQ(cursor.GetRecordCount(), 20);
  cursor.ActivateFilter(&group);
  EXPECT_EQ(cursor.GetRecordCount(), 7);

  // A clone has the same filters, active as here.
  std::unique_ptr<TDataCursor> clone = cursor.Clone();
  EXPECT_EQ(Forward(*clone), (std::vector<std::int32_t>{1, 4, 7, 10, 13, 16, 19}));
  EXPECT_EQ(clone->Filters().Count(), 2u);

  // An unknown handle is refused, after the record-set mode was recomputed.
  cursor.DropFilter(&high);
  EXPECT_EQ(ErrorOf([&] { cursor.DropFilter(&high); }), QUENTO_NOSUCHFILTER);
  EXPECT_EQ(ErrorOf([&] { cursor.ActivateFilter(&high); }), QUENTO_NOSUCHFILTER);
  EXPECT_EQ(ErrorOf([&] { cursor.DeactivateFilter(&high); }), QUENTO_NOSUCHFILTER);
  EXPECT_EQ(cursor.GetRecordCount(), 7);
  cursor.DropFilter(nullptr);
  EXPECT_EQ(cursor.Filters().Count(), 0u);
  EXPECT_EQ(cursor.GetRecordCount(), 20);
}

// A new tree for an active filter (new parameter values) replaces its record set.
TEST_F(CursorFilterTest, ApplyFilterExpressionReplacesTheCondition) {
  TDataCursor& cursor = Table();
  TFilter& filter = TextFilter(cursor, "Grupo = 1");
  TTokenPtr tree = cursor.ParseFilterText("Grupo = 2 AND Codigo < 9");
  cursor.CheckFilterExpression(*tree);
  EXPECT_EQ(ErrorOf([&] { cursor.ApplyFilterExpression(tree.get(), &filter); }),
            QUENTO_NOSUCHFILTER);
  cursor.ActivateFilter(&filter);
  cursor.ApplyFilterExpression(tree.release(), &filter);
  EXPECT_EQ(cursor.GetRecordCount(), 3);
  EXPECT_EQ(Forward(cursor), (std::vector<std::int32_t>{2, 5, 8}));
  TFilter& callback = CallbackFilter(
      cursor, [](void*, TDataCursor&, const std::uint8_t*, std::int32_t) { return true; });
  cursor.ActivateFilter(&callback);
  TTokenPtr other = cursor.ParseFilterText("Grupo = 0");
  cursor.CheckFilterExpression(*other);
  EXPECT_EQ(ErrorOf([&] { cursor.ApplyFilterExpression(other.get(), &callback); }),
            QUENTO_NOSUCHFILTER);
}

// In record order the cursor walks the record-set bitmap with or without filters.
TEST_F(CursorFilterTest, RecordOrderStaysInRecordSetMode) {
  TDataCursor& cursor = Table(false);
  ASSERT_TRUE(cursor.RecordSetMode());
  TFilter& filter = TextFilter(cursor, "Grupo = 0");
  cursor.ActivateFilter(&filter);
  EXPECT_EQ(Forward(cursor), (std::vector<std::int32_t>{3, 6, 9, 12, 15, 18}));
  EXPECT_EQ(Backward(cursor), (std::vector<std::int32_t>{18, 15, 12, 9, 6, 3}));
  cursor.DeactivateFilter(&filter);
  EXPECT_TRUE(cursor.RecordSetMode());
  EXPECT_EQ(cursor.GetRecordCount(), 20);
}

TEST_F(CursorFilterTest, FilteredSetFollowsRecordOperations) {
  for (const bool primary : {true, false}) {
    SCOPED_TRACE(primary ? "index order" : "record order");
    const std::string name = primary ? "T" : "R";
    TDataCursor& cursor = Table(primary, name);
    TFilter& filter = TextFilter(cursor, "Grupo = 1");
    cursor.ActivateFilter(&filter);
    ASSERT_EQ(cursor.GetRecordCount(), 7);

    AppendRow(cursor, 30, 1);  // passes
    EXPECT_EQ(cursor.GetRecordCount(), 8);
    AppendRow(cursor, 31, 2);  // does not pass
    EXPECT_EQ(cursor.GetRecordCount(), 8);

    // Changed out of the set, and back into it.
    std::vector<std::uint8_t> record = Seek(cursor, 4);
    ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
    Row changed(cursor);
    changed.Bytes() = record;
    changed.Int(fGrupo, 2);
    cursor.ModifyRecord(changed.Data(), true, true);
    EXPECT_EQ(cursor.GetRecordCount(), 7);

    // Changed into the set by another cursor: the filtered cursor follows on its next read.
    TDataCursor& other = OpenCursor(name);
    record = Seek(other, 31);
    ASSERT_EQ(other.GetCurrentRecord(record.data(), true), 0);
    changed.Bytes() = record;
    changed.Int(fGrupo, 1);
    other.ModifyRecord(changed.Data(), true, true);
    EXPECT_EQ(Forward(cursor), (std::vector<std::int32_t>{1, 7, 10, 13, 16, 19, 30, 31}));
    EXPECT_EQ(cursor.GetRecordCount(), 8);

    record = Seek(cursor, 7);
    cursor.DeleteRecord(record.data(), true);
    EXPECT_EQ(cursor.GetRecordCount(), 7);
    EXPECT_EQ(Forward(cursor), (std::vector<std::int32_t>{1, 10, 13, 16, 19, 30, 31}));
    std::vector<std::int32_t> back = Backward(cursor);
    EXPECT_EQ(back, (std::vector<std::int32_t>{31, 30, 19, 16, 13, 10, 1}));
  }
}

TEST_F(CursorFilterTest, AtMostSixtyFourFilters) {
  TDataCursor& cursor = Table();
  for (std::size_t i = 0; i < kMaxFilters; ++i) {
    CallbackFilter(cursor,
                   [](void*, TDataCursor&, const std::uint8_t*, std::int32_t) { return true; });
  }
  EXPECT_EQ(ErrorOf([&] { TextFilter(cursor, "Grupo = 1"); }), QUENTO_INTERNALLIMIT);
  EXPECT_NE(MessageOf([&] {
              TextFilter(cursor, "Grupo = 1");
            }).find("Too many filters defined for the table"),
            std::string::npos);
  // A callback that keeps every record gives the whole table.
  cursor.ActivateFilter(nullptr);
  EXPECT_EQ(cursor.GetRecordCount(), 20);
}

TEST_F(CursorFilterTest, BadFiltersAreRefusedWithTheirMessages) {
  struct Case {
    std::string Text;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {"Grupo =", "filter expression"},
      {"Grupo = 1 2", "filter expression"},
      {"   ", "filter expression is empty"},
      {"Codigo + 1", "filter expression must be a boolean expression"},
      {"Nada = 1", "filter expression"},
      {"Nombre > 3", "filter expression"},
  };
  TDataCursor& cursor = Table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ErrorOf([&] { TextFilter(cursor, c.Text); }), QUENTO_INVALIDFILTER);
    const std::string message = MessageOf([&] { TextFilter(cursor, c.Text); });
    EXPECT_NE(message.find("Filter error for the table"), std::string::npos) << message;
    EXPECT_NE(message.find(c.Message), std::string::npos) << message;
  }
  EXPECT_NE(MessageOf([&] { TextFilter(cursor, ""); }).find("filter expression is invalid"),
            std::string::npos);
  EXPECT_EQ(cursor.Filters().Count(), 0u);
}

TEST_F(CursorFilterTest, ThrowingCallbackStopsTheScanAndLeavesTheCursorUsable) {
  const bool ownPool = RecordsBitmapStack() == nullptr;
  if (ownPool) CreateRecordsBitmapStack();
  {
    TDataCursor& cursor = Table();
    TFilter& group = TextFilter(cursor, "Grupo = 1");
    cursor.ActivateFilter(&group);
    int calls = 0;
    TFilter& failing =
        CallbackFilter(cursor, [&](void*, TDataCursor&, const std::uint8_t*, std::int32_t) -> bool {
          if (++calls == 3) throw std::runtime_error("callback failed");
          return true;
        });
    const std::size_t idle = RecordsBitmapStack()->IdleCount();
    EXPECT_THROW(cursor.ActivateFilter(&failing), std::runtime_error);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(failing.Active);
    EXPECT_FALSE(failing.BitmapValid);
    EXPECT_EQ(RecordsBitmapStack()->IdleCount(), idle);
    EXPECT_EQ(cursor.GetRecordCount(), 7);
    EXPECT_EQ(Forward(cursor), (std::vector<std::int32_t>{1, 4, 7, 10, 13, 16, 19}));

    // The read lock was released: another cursor writes, and a later scan works.
    TDataCursor& other = OpenCursor();
    AppendRow(other, 40, 1);
    calls = 100;
    cursor.ActivateFilter(&failing);
    EXPECT_EQ(cursor.GetRecordCount(), 8);
    cursor.DropFilter(&failing);
    EXPECT_EQ(RecordsBitmapStack()->IdleCount(), idle + 1);  // its bitmap back in the pool
    cursors.clear();
  }
  if (ownPool) FreeRecordsBitmapStack();
}

TEST_F(CursorFilterTest, AfterOthersFiltersSeeOnlyRecordsOfTheEarlierFilters) {
  TDataCursor& cursor = Table();
  std::vector<std::int32_t> seen;
  TFilter& callback =
      CallbackFilter(cursor, [&](void*, TDataCursor& c, const std::uint8_t* record, std::int32_t) {
        seen.push_back(IntField(c, record, fCodigo));
        return IntField(c, record, fCodigo) > 5;
      });
  TFilter& text = TextFilter(cursor, "Grupo = 1");
  ASSERT_EQ(cursor.Filters().List().front().get(), &text);
  ASSERT_EQ(cursor.Filters().List().back().get(), &callback);
  cursor.ActivateFilter(nullptr);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 4, 7, 10, 13, 16, 19}));
  EXPECT_EQ(Forward(cursor), (std::vector<std::int32_t>{7, 10, 13, 16, 19}));
}

// CURRENT_DATE stands for one day per activation: the activation's moment, for every record,
// also for records written later.
TEST_F(CursorFilterTest, CurrentDateIsTheMomentOfTheActivation) {
  TDataCursor& cursor = Table();
  TFilter& filter = TextFilter(cursor, "Alta = CURRENT_DATE");
  cursor.ActivateFilter(&filter);
  const std::int32_t today = filter.Moment.Day;
  EXPECT_EQ(cursor.GetRecordCount(), 0);
  filter.Moment.Day = 730125;  // as if activated on 2000-01-06
  AppendRow(cursor, 50, 0, 730125);
  AppendRow(cursor, 51, 0, today);
  EXPECT_EQ(Forward(cursor), (std::vector<std::int32_t>{50}));
  cursor.ActivateFilter(&filter);
  EXPECT_EQ(Forward(cursor), (std::vector<std::int32_t>{51}));
}

// The first step from the beginning of a record set of one record (a lookup by key) takes the
// record that setting the cursor there loaded, unless the table changed in between: what another
// cursor did to the record (changed, deleted) or to the set (a second record) is what the step
// gives, as it is for a cursor that steps afresh.
TEST_F(CursorFilterTest, TheStepOntoALoneRecordSeesChangesMadeAfterThePositioning) {
  // In record order, as a query's source cursor reads.
  TDataCursor& cursor = Table(false);
  ASSERT_TRUE(cursor.IsRecordOrder());
  TDataCursor& other = OpenCursor();
  TFilter& filter = TextFilter(cursor, "Grupo = 2 AND Codigo < 3");
  cursor.ActivateFilter(&filter);
  ASSERT_EQ(cursor.GetRecordCount(), 1);
  // "code name" of each record a cursor's steps from the beginning give.
  const auto steps = [](TDataCursor& on, bool fromBegin) {
    std::vector<std::string> rows;
    std::vector<std::uint8_t> record(on.GetRecordSize());
    if (fromBegin) on.SetToBegin();
    while (on.GetNextRecord(record.data()) == 0) {
      rows.push_back(std::to_string(IntField(on, record.data(), fCodigo)) + " " +
                     TextField(on, record.data(), fNombre));
    }
    return rows;
  };
  const auto fresh = [&] {
    TDataCursor twin(*db->Directory);
    twin.SetTableName("T");
    twin.Open();
    TFilter& same = TextFilter(twin, "Grupo = 2 AND Codigo < 3");
    twin.ActivateFilter(&same);
    return steps(twin, true);
  };
  const auto edit = [&](std::int32_t code, const std::string& name, std::int32_t group) {
    std::vector<std::uint8_t> record = Seek(other, code);
    ASSERT_EQ(other.GetCurrentRecord(record.data(), true), 0);
    Row changed(other);
    changed.Bytes() = record;
    changed.Text(fNombre, name).Int(fGrupo, group);
    other.ModifyRecord(changed.Data(), true, false);
  };
  struct Case {
    const char* Change;
    std::vector<std::string> Expected;
  };
  const std::vector<Case> cases = {
      {"", {"2 N2"}},
      {"rename", {"2 X2"}},
      {"second", {"1 N1", "2 X2"}},
      {"leave", {"1 N1"}},
      {"delete", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Change);
    const std::string change = c.Change;
    cursor.SetToBegin();
    if (change == "rename") edit(2, "X2", 2);
    if (change == "second") edit(1, "N1", 2);
    if (change == "leave") edit(2, "X2", 0);
    if (change == "delete") other.DeleteRecord(Seek(other, 1).data(), false);
    EXPECT_EQ(steps(cursor, false), c.Expected);
    EXPECT_EQ(steps(cursor, true), fresh());
  }
  // The filter given another condition without putting the cursor back on a record: the cursor
  // still stands before the record it loaded, which has left the set.
  const auto lookUp = [&](const std::string& text) {
    TTokenPtr tree = cursor.ParseFilterText(text);
    cursor.CheckFilterExpression(*tree);
    cursor.ApplyFilterExpression(tree.release(), &filter, false);
  };
  lookUp("Codigo = 4");
  cursor.SetToBegin();
  lookUp("Codigo = 7");
  EXPECT_EQ(steps(cursor, false), std::vector<std::string>{"7 N7"});
}

}  // namespace
}  // namespace engine
