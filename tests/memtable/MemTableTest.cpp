// The in-memory table: rows in insertion order and by index, unique keys, locate through an
// index or a scan, ranges, filters, copies from another dataset and the change log.
#include "platform/memtable/MemTable.h"

#include <gtest/gtest.h>

#include "platform/dataset/DatabaseError.h"

using namespace platform;

namespace {

// Runs the call and returns the message of the EDatabaseError it throws, or "no error" when it
// returns normally, so a test can compare exact texts in one line. Exceptions of other types pass
// through and fail the test.
std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return "no error";
}

// Exchanges of a network: (idCentral, idLocalidad, ClaseCentral, NumLinea).
class Centrales : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& d = t.GetFieldDefs();
    d.Add("idCentral", FieldType::String, 10, true);
    d.Add("idLocalidad", FieldType::String, 5);
    d.Add("ClaseCentral", FieldType::String, 3);
    d.Add("NumLinea", FieldType::Integer);
    t.Open();
    for (auto& r : std::vector<std::vector<Value>>{{"C30", "11001", "TS", 3},
                                                   {"C10", "05001", "LOC", 1},
                                                   {"C20", "11001", "TLS", 2},
                                                   {"C05", "76001", "RSU", 2},
                                                   {"c15", "05001", "LOC", Value()}})
      t.AppendRecord(r);
    // AppendRecord leaves the new row current, so the cursor goes back to the first row before a
    // test starts.
    t.First();
  }

  // Walks the active view, so the result reflects the index, range and filter in force. It leaves
  // the cursor at the end; a test must move to a row again before it calls Id() or edits.
  std::vector<std::string> Ids() {
    std::vector<std::string> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName("idCentral").AsString());
    return out;
  }
  std::string Id() { return t.FieldByName("idCentral").AsString(); }

  MemTable t;
};

}  // namespace

TEST_F(Centrales, RowsKeepInsertionOrderAndInsertGoesBeforeTheCurrentRow) {
  EXPECT_EQ(Ids(), (std::vector<std::string>{"C30", "C10", "C20", "C05", "c15"}));
  t.First();
  t.Next();
  // Only the first value is given; the remaining fields stay null. The cursor was on C10, the
  // second row, so C99 takes position 2 and pushes C10 to 3.
  t.InsertRecord({"C99"});
  EXPECT_EQ(Id(), "C99");
  EXPECT_EQ(t.RecNo(), 2);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"C30", "C99", "C10", "C20", "C05", "c15"}));
  EXPECT_EQ(t.RecordCount(), 6);
  t.SetRecNo(4);
  EXPECT_EQ(Id(), "C20");
}

TEST_F(Centrales, IndexesOrderTheRowsAndFollowEveryChange) {
  t.AddIndex("ByLinea", "NumLinea;idCentral");
  t.AddIndex("ByCentralCI", "idCentral", IndexOptions{.CaseInsensitive = true});
  t.AddIndex("Desc", "idCentral", IndexOptions{.Descending = true});
  t.SetIndexName("ByLinea");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"c15", "C10", "C05", "C20", "C30"}));
  t.SetIndexName("ByCentralCI");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"C05", "C10", "c15", "C20", "C30"}));
  t.SetIndexName("Desc");
  // This index is case-sensitive, and a lower-case letter sorts after the upper-case ones, so c15
  // comes first in descending order.
  EXPECT_EQ(Ids(), (std::vector<std::string>{"c15", "C30", "C20", "C10", "C05"}));
  // Fields that a defined index has take that index (here the case-insensitive one).
  t.SetIndexFieldNames("idCentral");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"C05", "C10", "c15", "C20", "C30"}));
  // A changed key moves the row; the row stays current.
  t.Locate("idCentral", {"C10"});
  t.Edit();
  t.FieldByName("idCentral").SetAsString("C25");
  t.Post();
  EXPECT_EQ(Id(), "C25");
  t.Next();
  EXPECT_EQ(Id(), "C30");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"C05", "c15", "C20", "C25", "C30"}));
  t.SetIndexName("ByLinea");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"c15", "C25", "C05", "C20", "C30"}));
  // No defined index has these fields, so the order is built from the names: LOC with null, LOC
  // with 1, RSU, TLS, TS.
  t.SetIndexFieldNames("ClaseCentral;NumLinea");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"c15", "C25", "C05", "C20", "C30"}));
  // An empty name goes back to insertion order. C25 stands where C10 stood, since an edit does not
  // move a row there.
  t.SetIndexName("");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"C30", "C25", "C20", "C05", "c15"}));
  EXPECT_EQ(ErrorOf([&] { t.SetIndexName("Nada"); }), "No se encontró el índice 'Nada'.");
}

TEST_F(Centrales, AUniqueIndexRefusesASecondRowWithItsKey) {
  // The rows already loaded break this key: C30 and C20 share 11001, C10 and c15 share 05001. The
  // check therefore runs when the index is added, not just on later posts.
  EXPECT_EQ(ErrorOf([&] { t.AddIndex("ByLoc", "idLocalidad", IndexOptions{.Unique = true}); }),
            "Ya existe un registro con esa clave.");
  EXPECT_EQ(t.GetIndexDefs().Count(), 0) << "a refused index is not kept";
  t.AddIndex("PK", "idCentral", IndexOptions{.Primary = true, .Unique = true});
  t.Append();
  t.FieldByName("idCentral").SetAsString("C20");
  EXPECT_EQ(ErrorOf([&] { t.Post(); }), "Ya existe un registro con esa clave.");
  // A refused Post keeps the dataset in Insert with its values, so the key can be corrected to C21
  // and posted without entering the row again.
  EXPECT_EQ(t.State(), DataSetState::Insert);
  t.FieldByName("idCentral").SetAsString("C21");
  t.Post();
  t.Edit();
  t.FieldByName("idCentral").SetAsString("C30");
  EXPECT_EQ(ErrorOf([&] { t.Post(); }), "Ya existe un registro con esa clave.");
  // Cancel drops the refused C30 and leaves the posted C21 row current for the next edit.
  t.Cancel();
  t.Edit();
  t.FieldByName("NumLinea").SetAsInteger(9);
  t.Post();  // the row does not collide with itself
  EXPECT_EQ(t.RecordCount(), 6);
}

TEST_F(Centrales, LocateFindsThroughAFittingIndexOrByScanning) {
  t.AddIndex("ByLoc", "idLocalidad;idCentral");
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "active index" : "natural order");
    t.SetIndexName(indexed ? "ByLoc" : "");
    // Starting on the last row shows that Locate searches the whole view and not just the rows
    // after the cursor.
    t.Last();
    EXPECT_TRUE(t.Locate("idLocalidad", {"11001"}));
    // Two rows match 11001, and the first in the active order wins: C30 was inserted before C20,
    // but ByLoc sorts C20 ahead of C30.
    EXPECT_EQ(Id(), indexed ? "C20" : "C30");
    EXPECT_TRUE(t.Locate("idLocalidad;idCentral", {"05001", "c15"}));
    EXPECT_EQ(Id(), "c15");
    EXPECT_FALSE(t.Locate("idLocalidad;idCentral", {"05001", "C15"}));
    EXPECT_TRUE(t.Locate("idLocalidad;idCentral", {"05001", "C15"},
                         LocateOptions{.CaseInsensitive = true}));
    EXPECT_EQ(Id(), "c15");
    // A null search value matches a null field, and c15 is the one row without a line number.
    EXPECT_TRUE(t.Locate("NumLinea", {Value()}));
    EXPECT_EQ(Id(), "c15");
    // Lookup returns the field of the row it finds without moving the cursor, which must still be
    // on c15 for the Prior below.
    EXPECT_EQ(t.Lookup("idCentral", {"C05"}, "idLocalidad"), Value("76001"));
    EXPECT_EQ(Id(), "c15");
    t.Prior();
    // The neighbour depends on the order in force: under ByLoc the row before c15 is C10, the
    // other 05001 row; in insertion order it is C05.
    EXPECT_EQ(Id(), indexed ? "C10" : "C05");
  }
}

TEST_F(Centrales, RangesAndKeysWorkOnTheActiveIndex) {
  t.AddIndex("ByLoc", "idLocalidad;idCentral");
  t.SetIndexName("ByLoc");
  // The bounds give only the first key field and include both ends, so all rows of 05001 and 11001
  // are in and 76001 is out.
  t.SetRange({"05001"}, {"11001"});
  EXPECT_EQ(Ids(), (std::vector<std::string>{"C10", "c15", "C20", "C30"}));
  EXPECT_EQ(t.RecordCount(), 4);
  EXPECT_FALSE(t.Locate("idCentral", {"C05"})) << "a row outside the range is not found";
  EXPECT_TRUE(t.Locate("idLocalidad", {"11001"}));
  EXPECT_EQ(Id(), "C20");
  t.Last();
  EXPECT_EQ(Id(), "C30");
  // With both key fields given, C20 falls below the lower bound C25 and only C30 is left. The new
  // range replaces the earlier one.
  t.SetRange({"11001", "C25"}, {"11001", "C99"});
  EXPECT_EQ(Ids(), std::vector<std::string>{"C30"});
  t.CancelRange();
  EXPECT_EQ(t.RecordCount(), 5);
  EXPECT_TRUE(t.FindKey({"76001"}));
  EXPECT_EQ(Id(), "C05");
  EXPECT_FALSE(t.FindKey({"08001"}));
  // No row has 08001, so the cursor goes to the first key after it, 11001 with C20, where FindKey
  // just returned false.
  t.FindNearest({"08001"});
  EXPECT_EQ(Id(), "C20");
}

TEST_F(Centrales, ExpressionAndCallbackFiltersCombine) {
  t.SetFilter("ClaseCentral = 'TS' or ClaseCentral = 'TLS'");
  t.SetFiltered(true);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"C30", "C20"}));
  EXPECT_EQ(t.RecordCount(), 2);
  t.SetOnFilterRecord(
      [](DataSet& ds, bool& accept) { accept = ds.FieldByName("NumLinea").AsInteger() > 2; });
  EXPECT_EQ(Ids(), std::vector<std::string>{"C30"});
  t.SetOnFilterRecord(nullptr);
  // The trailing star matches any ending. Case counts by default, so C10 is left out until
  // CaseInsensitive is set below.
  t.SetFilter("idCentral = 'c1*'");
  EXPECT_EQ(Ids(), std::vector<std::string>{"c15"});
  t.SetFilterOptions(FilterOptions{.CaseInsensitive = true});
  EXPECT_EQ(Ids(), (std::vector<std::string>{"C10", "c15"}));
  // A posted row that the filter hides leaves the view; the next row becomes current.
  t.First();
  t.Edit();
  t.FieldByName("idCentral").SetAsString("X10");
  t.Post();
  EXPECT_EQ(Id(), "c15");
  EXPECT_EQ(t.RecordCount(), 1);
  // The text is checked against the table's fields as soon as it is set, and positions count from
  // 1.
  EXPECT_EQ(ErrorOf([&] { t.SetFilter("Altura > 3"); }),
            "Error en la expresión de filtro, posición 1: no existe el campo 'Altura'.");
}

TEST_F(Centrales, DeletingWhileWalkingVisitsEveryRowOnce) {
  t.AddIndex("ByLoc", "idLocalidad;idCentral");
  t.SetIndexName("ByLoc");
  std::vector<std::string> seen;
  // The loop header has no step because Delete already makes the following row current. A Next
  // after it would skip a row: deleting C20 would pass over C30.
  for (t.First(); !t.Eof();) {
    seen.push_back(Id());
    if (t.FieldByName("idLocalidad").AsString() == "11001")
      t.Delete();
    else
      t.Next();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"C10", "c15", "C20", "C30", "C05"}));
  EXPECT_EQ(Ids(), (std::vector<std::string>{"C10", "c15", "C05"}));
}

TEST_F(Centrales, TheChangeLogKeepsOneEntryPerChangedRowWithOldAndNewValues) {
  // Logging starts after the fixture has loaded its rows, so those five are not in the log.
  t.SetLogChanges(true);
  t.Locate("idCentral", {"C10"});
  t.Edit();
  t.FieldByName("NumLinea").SetAsInteger(7);
  t.Post();
  // A second edit of the same row updates its entry instead of adding one: the old value stays 1,
  // from before the first edit, and the new one ends at 8, never showing 7.
  t.Edit();
  t.FieldByName("NumLinea").SetAsInteger(8);
  t.Post();
  ChangeKind kind;
  ASSERT_TRUE(t.CurrentChange(kind));
  EXPECT_EQ(kind, ChangeKind::Modified);
  t.AppendRecord({"N1", "11001"});
  t.AppendRecord({"N2", "11001"});
  t.Delete();  // N2: inserted and deleted leaves nothing
  t.Locate("idCentral", {"C05"});
  t.Delete();
  std::vector<ChangeRecord> changes = t.GetChanges();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].Kind, ChangeKind::Modified);
  EXPECT_EQ(changes[0].OldValues[3], Value(1));
  EXPECT_EQ(changes[0].NewValues[3], Value(8));
  EXPECT_EQ(changes[1].Kind, ChangeKind::Inserted);
  EXPECT_EQ(changes[1].NewValues[0], Value("N1"));
  EXPECT_TRUE(changes[1].OldValues.empty());
  EXPECT_EQ(changes[2].Kind, ChangeKind::Deleted);
  EXPECT_EQ(changes[2].OldValues[0], Value("C05"));
  t.MergeChanges();
  EXPECT_EQ(t.ChangeCount(), 0);
  // Logging is still on, yet emptying the table records no deletions.
  t.EmptyTable();
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_EQ(t.ChangeCount(), 0);
}

TEST_F(Centrales, LoadFromDataSetCopiesRowsByNameAndLogsThemAsInserts) {
  t.AddIndex("ByLinea", "NumLinea");
  t.SetIndexName("ByLinea");
  // The cursor is parked on C30, the highest line number, so a load that moved the source would be
  // noticed.
  t.Last();
  MemTable copy;
  // The target differs from the source in field order, in the type of NumLinea and in having Nota,
  // which the source lacks. Fields are thus paired by name, not by position.
  copy.GetFieldDefs().Add("NumLinea", FieldType::Largeint);
  copy.GetFieldDefs().Add("idCentral", FieldType::String, 10);
  copy.GetFieldDefs().Add("Nota", FieldType::Memo);
  copy.Open();
  copy.SetLogChanges(true);
  copy.LoadFromDataSet(t);
  EXPECT_EQ(copy.RecordCount(), 5);
  EXPECT_EQ(copy.FieldByName("idCentral").AsString(), "c15") << "the source's order";
  EXPECT_EQ(copy.ChangeCount(), 5);
  EXPECT_EQ(t.FieldByName("idCentral").AsString(), "C30") << "the source stays where it was";

  MemTable clone;
  // A table without field definitions takes them from the source, with sizes and required flags,
  // and opens itself.
  clone.LoadFromDataSet(t);
  EXPECT_TRUE(clone.Active());
  EXPECT_EQ(clone.FieldCount(), 4);
  EXPECT_EQ(clone.FieldByName("idCentral").Size(), 10);
  EXPECT_TRUE(clone.FieldByName("idCentral").Required());
  EXPECT_EQ(clone.RecordCount(), 5);
}

TEST(MemTableFields, AutoIncrementFieldsNumberNewRowsAndClosingDropsTheRows) {
  MemTable t;
  t.GetFieldDefs().Add("id", FieldType::AutoInc);
  t.GetFieldDefs().Add("Nombre", FieldType::String, 20);
  t.Open();
  t.AppendRecord({Value(), "uno"});
  t.AppendRecord({10, "diez"});
  // An explicit id moves the counter on: after 1 and the given 10, the next null id becomes 11.
  t.AppendRecord({Value(), "once"});
  EXPECT_EQ(t.FieldByName("id").AsInteger(), 11);
  t.Close();
  t.Open();
  EXPECT_TRUE(t.IsEmpty());
  // Close drops the rows but keeps the field definitions, so the table can be opened again as it
  // was.
  EXPECT_EQ(t.FieldCount(), 2);
  MemTable none;
  EXPECT_EQ(ErrorOf([&] { none.Open(); }), "Faltan las definiciones de los campos de la tabla.");
}

TEST_F(Centrales, ARefusedFilterTextLeavesThePreviousFilter) {
  t.SetFilter("ClaseCentral = 'LOC'");
  t.SetFiltered(true);
  // The text has 15 characters, the last a space, so the missing operand is reported just past its
  // end, at 16.
  EXPECT_EQ(ErrorOf([&] { t.SetFilter("ClaseCentral = "); }),
            "Error en la expresión de filtro, posición 16: se esperaba un operando.");
  EXPECT_EQ(t.Filter(), "ClaseCentral = 'LOC'");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"C10", "c15"}));
}

TEST(MemTableLifetime, ADetailDestroyedOpenLeavesItsMasterWorking) {
  MemTable master;
  master.GetFieldDefs().Add("id", FieldType::Integer);
  master.Open();
  master.AppendRecord({1});
  DataSource source(&master);
  {
    // The inner scope destroys the detail while it is open and still linked, before its source and
    // master.
    MemTable detail;
    detail.GetFieldDefs().Add("id", FieldType::Integer);
    detail.SetIndexFieldNames("id");
    detail.SetMasterSource(&source);
    detail.SetMasterFields("id");
    detail.Open();
    // The master's current id is 1, so the posted row with id 2 falls outside the detail's view at
    // once.
    detail.AppendRecord({2});
    EXPECT_EQ(detail.RecordCount(), 0) << "a row outside the master's key leaves the view";
  }
  // Changing the master notifies what is linked to it; this must no longer reach the destroyed
  // detail.
  master.AppendRecord({2});
  EXPECT_EQ(master.RecordCount(), 2);
}
