// Locate, lookup, filters, find, keys and ranges.
#include "dataset/DataSetFixture.h"
#include "platform/dataset/ExceptionHandling.h"

using namespace platform;
using namespace testing_support;

using DataSetSearch = LocalidadesTest;

// Each case starts from the last row, 13001, so a search that finds nothing must leave exactly
// that row current.
TEST_F(DataSetSearch, LocateMovesToTheFirstMatchWithTheGivenOptions) {
  table.Open();
  struct Case {
    std::string fields;
    std::vector<Value> values;
    LocateOptions options;
    const char* found;  // nullptr: not found
  };
  // Field names ignore case, but values are compared in full: "76001 " with its trailing space
  // misses. The text "2200000" matches the integer. 0.0 finds the zero of 05001, while a null
  // finds 76001, the first row without a Costo. Ignoring case also covers accented letters.
  const Case cases[] = {
      {"idLocalidad", {"76001"}, {}, "76001"},
      {"IDLOCALIDAD", {"76001 "}, {}, nullptr},
      {"Nombre", {"cali"}, {}, nullptr},
      {"Nombre", {"cali"}, {.CaseInsensitive = true}, "76001"},
      {"Nombre", {"Car"}, {.PartialKey = true}, "13001"},
      {"Nombre", {"car"}, {.CaseInsensitive = true, .PartialKey = true}, "13001"},
      {"Nombre;Poblacion", {"Cali", 2200000}, {}, "76001"},
      {"Nombre;Poblacion", {"Cali", "2200000"}, {}, "76001"},
      {"Nombre;Poblacion", {"Cali", 1}, {}, nullptr},
      {"Costo", {0.0}, {}, "05001"},
      {"Costo", {Value()}, {}, "76001"},
      {"Nombre", {"MEDELLÍN"}, {.CaseInsensitive = true}, "05001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields + " = " + c.values[0].ToString());
    table.Last();
    EXPECT_EQ(table.Locate(c.fields, c.values, c.options), c.found != nullptr);
    EXPECT_EQ(Id(), c.found ? c.found : "13001") << "not found leaves the row alone";
  }
  // Two fields with one value is an error, not a search on the first field alone.
  EXPECT_EQ(ErrorOf([&] { table.Locate("Nombre;Fecha", {"Cali"}); }),
            "Locate necesita un valor por cada campo de la clave.");
  EXPECT_EQ(ErrorOf([&] { table.Locate("Altura", {1}); }), "Field 'Altura' not found");
  table.Last();
  table.Next();
  EXPECT_EQ(Id(), "13001") << "after a failed search the cursor is back on the row";
  table.Prior();
  EXPECT_EQ(Id(), "08001");
}

TEST_F(DataSetSearch, LookupGivesValuesWithoutMoving) {
  table.Open();
  table.Next();
  EXPECT_EQ(table.Lookup("idLocalidad", {"13001"}, "Nombre"), Value("Cartagena"));
  // With several result fields the values come back in the order the names were given.
  EXPECT_EQ(table.LookupValues("Nombre", {"Cali"}, "idLocalidad;Poblacion"),
            (std::vector<Value>{"76001", 2200000}));
  // A lookup without a match gives null and raises no error.
  EXPECT_TRUE(table.Lookup("idLocalidad", {"00000"}, "Nombre").IsNull());
  EXPECT_EQ(Id(), "05001");
  // Stepping on to 76001 shows that the cursor underneath was put back as well, not just the
  // displayed row.
  table.Next();
  EXPECT_EQ(Id(), "76001");
}

TEST_F(DataSetSearch, CallbackFilterHidesRowsAndFollowsItsSwitch) {
  table.Open();
  // While the callback runs, the state is Filter and the fields read the row under test, not the
  // current one. The limit of 2300000 hides 11001 with 7000000 and 05001 with 2500000.
  table.SetOnFilterRecord([](DataSet& ds, bool& accept) {
    accept =
        ds.State() == DataSetState::Filter && ds.FieldByName("Poblacion").AsInteger() < 2300000;
  });
  EXPECT_EQ(table.RecordCount(), 5) << "a callback does nothing until Filtered";
  table.SetFiltered(true);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"76001", "08001", "13001"}));
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_TRUE(table.Locate("Nombre", {"Cartagena"}));
  // Bogotá exists but is hidden, and Locate searches visible rows only.
  EXPECT_FALSE(table.Locate("Nombre", {"Bogotá"}));
  table.SetFiltered(false);
  EXPECT_EQ(table.RecordCount(), 5);
  EXPECT_EQ(Id(), "11001") << "a change of the filter goes to the first row";
}

TEST_F(DataSetSearch, AnExceptionInTheFilterRejectsTheRowAndIsReportedOncePerActivation) {
  int reported = 0;
  // The handler refers to a local counter, so the previous one must be put back before this test
  // returns.
  ExceptionHandler previous = SetExceptionHandler([&](std::exception_ptr) { ++reported; });
  table.Open();
  table.SetOnFilterRecord([](DataSet& ds, bool& accept) {
    if (ds.FieldByName("Costo").IsNull()) throw EDatabaseError("sin costo");
    accept = true;
  });
  table.SetFiltered(true);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"11001", "05001"}));
  // Three rows have no Costo, and Ids makes the table filter them again, yet a single report is
  // made. Switching the filter off and on starts a new activation and brings the second.
  EXPECT_EQ(reported, 1);
  table.SetFiltered(false);
  table.SetFiltered(true);
  EXPECT_EQ(reported, 2);
  SetExceptionHandler(previous);
}

TEST_F(DataSetSearch, AFilterTextNeedsADescendantThatEvaluatesIt) {
  table.Open();
  // Setting the text alone is accepted. The error comes when the filter is switched on.
  table.SetFilter("Poblacion > 0");
  EXPECT_EQ(ErrorOf([&] { table.SetFiltered(true); }),
            "Este conjunto de datos no admite expresiones de filtro.");
}

TEST_F(DataSetSearch, FindFirstAndFindNextApplyTheFilterForTheSearchOnly) {
  table.Open();
  // Filtered is never set here. The find calls use the callback on their own and take it away
  // afterwards.
  table.SetOnFilterRecord([](DataSet& ds, bool& accept) {
    accept = ds.FieldByName("Nombre").AsString().starts_with("C");
  });
  EXPECT_TRUE(table.FindFirst());
  EXPECT_EQ(Id(), "76001");
  EXPECT_TRUE(table.FindNext());
  EXPECT_EQ(Id(), "13001");
  EXPECT_FALSE(table.FindNext());
  EXPECT_EQ(Id(), "13001");
  EXPECT_TRUE(table.FindPrior());
  EXPECT_EQ(Id(), "76001");
  EXPECT_EQ(table.RecordCount(), 5) << "the filter is off again";
  // 05001 does not start with C, so reaching it shows that plain moves ignore the callback.
  table.Prior();
  EXPECT_EQ(Id(), "05001");
}

TEST_F(DataSetSearch, KeysFindExactlyOrTheNearestRowOfTheActiveIndex) {
  table.Open();
  EXPECT_EQ(ErrorOf([&] { table.FindKey({"11001"}); }), "No hay un índice activo.");
  table.SetIndexFieldNames("idLocalidad");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"05001", "08001", "11001", "13001", "76001"}));
  EXPECT_TRUE(table.FindKey({"11001"}));
  EXPECT_EQ(Id(), "11001");
  // An exact search for a missing key leaves the current row alone. FindNearest instead takes the
  // first key not below the given one, so 11000 leads to 11001.
  EXPECT_FALSE(table.FindKey({"11000"}));
  EXPECT_EQ(Id(), "11001");
  table.FindNearest({"11000"});
  EXPECT_EQ(Id(), "11001");
  // No key reaches 99, so the nearest row is the last one.
  table.FindNearest({"99"});
  EXPECT_EQ(Id(), "76001");
  EXPECT_EQ(ErrorOf([&] { table.FindKey({"1", "2"}); }), "Field index out of range.");

  // From here until GotoKey, field writes fill the key buffer and not a row, and only fields of
  // the active index are accepted.
  table.SetKey();
  EXPECT_EQ(table.State(), DataSetState::SetKey);
  EXPECT_EQ(ErrorOf([&] { table.FieldByName("Nombre").SetAsString("Cali"); }),
            "El campo 'Nombre' no forma parte del índice activo.");
  table.FieldByName("idLocalidad").SetAsString("08001");
  EXPECT_EQ(table.FieldByName("idLocalidad").AsString(), "08001") << "reads the key buffer";
  EXPECT_EQ(table.KeyFieldCount(), 1);
  EXPECT_TRUE(table.GotoKey());
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_EQ(Id(), "08001");
  // EditKey goes on from the stored key 08001, where SetKey starts a new one. Cancel throws away
  // the 13001 typed here, so GotoKey finds 08001 again.
  table.EditKey();
  table.FieldByName("idLocalidad").SetAsString("13001");
  table.Cancel();
  EXPECT_TRUE(table.GotoKey()) << "a cancelled key edit keeps the key it had";
  EXPECT_EQ(Id(), "08001");
}

TEST_F(DataSetSearch, RangesLimitTheRowsUntilCancelled) {
  table.Open();
  table.SetIndexFieldNames("idLocalidad");
  // Both ends belong to the range, so 08001 and 13001 stay visible.
  table.SetRange({"08001"}, {"13001"});
  EXPECT_TRUE(table.RangeApplied());
  EXPECT_EQ(Ids(), (std::vector<std::string>{"08001", "11001", "13001"}));
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_TRUE(table.Locate("Nombre", {"Bogotá"}));
  EXPECT_FALSE(table.Locate("Nombre", {"Cali"}));
  EXPECT_FALSE(table.ApplyRange()) << "the same range again changes nothing";
  // Post in this state stores the range end being typed and writes no row. The new limits, 10000
  // and the kept 13001, count once ApplyRange is called, and 08001 then drops out.
  table.SetRangeStart();
  table.FieldByName("idLocalidad").SetAsString("10000");
  table.Post();
  table.EditRangeEnd();
  table.Post();
  EXPECT_TRUE(table.ApplyRange());
  EXPECT_EQ(Ids(), (std::vector<std::string>{"11001", "13001"}));
  table.Next();
  table.CancelRange();
  EXPECT_FALSE(table.RangeApplied());
  EXPECT_EQ(Id(), "13001") << "cancelling keeps the row";
  EXPECT_EQ(table.RecordCount(), 5);
}
