// Data sources and links, disabled controls, master/detail, calculated and lookup fields,
// block reads.
#include "dataset/DataSetFixture.h"

using namespace platform;
using namespace testing_support;

namespace {

// A link that writes down what it hears.
class RecordingLink : public DataLink {
 public:
  // Entries stand in the order the notices arrived, so a test can compare the whole sequence.
  // Tests that care about a later stretch clear it after opening.
  std::vector<std::string> heard;

 protected:
  // Active() is read while the notice is being handled, so the entry tells the state the link has
  // just entered, not the one it left.
  void ActiveChanged() override { heard.push_back(Active() ? "active" : "inactive"); }
  void EditingChanged() override { heard.push_back(Editing() ? "editing" : "browsing"); }
  // A null field means the record as a whole changed. The name written is the field's own, so
  // setting "Nombre" gives "field Nombre".
  void RecordChanged(Field* f) override {
    heard.push_back(f ? "field " + f->FieldName() : "record");
  }
  void DataSetChanged() override { heard.push_back("dataset"); }
  void DataSetScrolled(int d) override { heard.push_back("scroll " + std::to_string(d)); }
  // Notes the request but writes nothing to the dataset, so the values posted in these tests come
  // from the table calls alone.
  void UpdateData() override { heard.push_back("update"); }
};

}  // namespace

using DataLinks = LocalidadesTest;

// Walks one edit from open to close and checks both the link's notices and the source's states.
// The two lists differ in length because moving and changing a field reach the link without
// changing the state.
TEST_F(DataLinks, LinksFollowStateRowsAndFieldChanges) {
  DataSource source(&table);
  RecordingLink link;
  link.SetDataSource(&source);
  std::vector<DataSetState> states;
  source.OnStateChange = [&](DataSource& s) { states.push_back(s.State()); };
  table.Open();
  table.Next();
  table.Edit();
  table.FieldByName("Nombre").SetAsString("MDE");
  // Marks the link as holding unsaved input. Post then asks it for its data first, which is why
  // "update" stands before "browsing" in the expected list.
  link.Modified();
  table.Post();
  table.Close();
  EXPECT_EQ(link.heard,
            (std::vector<std::string>{"active", "scroll 1", "editing", "record", "field Nombre",
                                      "update", "browsing", "dataset", "inactive"}));
  // Open, Edit, Post and Close give one state each: Browse, Edit, Browse, Inactive.
  EXPECT_EQ(states, (std::vector<DataSetState>{DataSetState::Browse, DataSetState::Edit,
                                               DataSetState::Browse, DataSetState::Inactive}));
}

TEST_F(DataLinks, DisabledControlsHearOneChangeWhenEnabledAgain) {
  DataSource source(&table);
  RecordingLink link;
  link.SetDataSource(&source);
  table.Open();
  link.heard.clear();
  // Disabling nests: two calls need two EnableControls. After the first one the link has still
  // heard nothing of the move, the edit or the post.
  table.DisableControls();
  table.DisableControls();
  table.Last();
  table.Edit();
  table.FieldByName("Nombre").SetAsString("Cartagena de Indias");
  table.Post();
  table.EnableControls();
  EXPECT_TRUE(link.heard.empty());
  table.EnableControls();
  // Whatever happened meanwhile is folded into a single "dataset" notice, without the scroll,
  // editing or field entries that would otherwise have been heard.
  EXPECT_EQ(link.heard, std::vector<std::string>{"dataset"});
  EXPECT_FALSE(table.ControlsDisabled());
}

TEST_F(DataLinks, FieldsReorderedWhileDisabledAreALayoutChangeWhenEnabled) {
  DataSource source(&table);
  RecordingLink link;
  link.SetDataSource(&source);
  int layouts = 0;
  // Counts layout notices apart from the ones RecordingLink writes down. It keeps a reference to
  // the counter, so the counter is declared first and outlives the link.
  class LayoutLink : public DataLink {
   public:
    explicit LayoutLink(int& count) : count_(count) {}

   protected:
    void LayoutChanged() override { ++count_; }

   private:
    int& count_;
  } layout(layouts);
  layout.SetDataSource(&source);
  table.Open();
  link.heard.clear();
  table.DisableControls();
  // Hiding a field and moving another are two layout changes, yet enabling the controls reports
  // them as one.
  table.Fields(0).SetVisible(false);
  table.Fields(1).SetIndex(0);
  table.EnableControls();
  EXPECT_EQ(layouts, 1);
  // RecordingLink does not override LayoutChanged, and still hears one "dataset": a link with no
  // layout handling of its own gets the change as an ordinary dataset change.
  EXPECT_EQ(link.heard, std::vector<std::string>{"dataset"});
  // The next disabled stretch without a layout change is a dataset change again.
  table.DisableControls();
  // A plain move leaves the layout count at 1, which shows that the pending layout mark was
  // cleared by the previous enabling.
  table.Next();
  table.EnableControls();
  EXPECT_EQ(layouts, 1);
}

TEST_F(DataLinks, AFieldLinkWritesItsPendingTextBeforeThePost) {
  DataSource source(&table);
  FieldDataLink box;
  // The name is given in another case and before the table is open. The link finds the field
  // "Nombre" once the table opens.
  box.SetFieldName("nombre");
  box.SetDataSource(&source);
  std::string shown;
  std::string typed;
  // The null check covers a notice that arrives while the link has no field to show.
  box.OnDataChange = [&] { shown = box.GetField() ? box.GetField()->DisplayText() : ""; };
  // Stands for a control whose text reaches the field late: typed is copied into the field when
  // the link is asked for its data, not when it changes.
  box.OnUpdateData = [&] { box.GetField()->SetAsString(typed); };
  table.Open();
  EXPECT_EQ(box.GetField(), &table.FieldByName("Nombre"));
  EXPECT_EQ(shown, "Bogotá");
  EXPECT_TRUE(box.CanModify());
  EXPECT_TRUE(box.Edit());
  typed = "Santafé de Bogotá";
  // Without this call the link has nothing pending to hand over. With it, Post runs OnUpdateData
  // while the table is still editing, so the typed text is part of the row that is saved.
  box.Modified();
  table.Post();
  EXPECT_EQ(table.FieldByName("Nombre").AsString(), "Santafé de Bogotá");
  table.Next();
  EXPECT_EQ(shown, "Medellín");
  // With AutoEdit off, Edit() on the link answers false and leaves the table browsing, where the
  // same call had put it in edit mode before.
  source.SetAutoEdit(false);
  EXPECT_FALSE(box.Edit());
  EXPECT_EQ(table.State(), DataSetState::Browse);
  table.FieldByName("Nombre").SetReadOnly(true);
  EXPECT_FALSE(box.CanModify());
}

// A source switched from one open dataset to another (the catalogue switches between its table
// and its query this way): its links let go of the old dataset's fields and show the new one's.
TEST(DataLinkSwap, LinksFollowASourceSwitchedBetweenOpenDataSets) {
  // Both tables have a field of the same name, so the checks compare field addresses to tell whose
  // field the link holds.
  TestTable first;
  first.GetFieldDefs().Add("Nombre", FieldType::String, 20);
  first.AddRow({"Bogotá"});
  TestTable second;
  second.GetFieldDefs().Add("Nombre", FieldType::String, 20);
  second.AddRow({"Ñuñoa"});
  first.Open();
  second.Open();
  DataSource source(&first);
  FieldDataLink box;
  box.SetFieldName("Nombre");
  box.SetDataSource(&source);
  std::vector<std::string> shown;
  box.OnDataChange = [&] { shown.push_back(box.GetField() ? box.GetField()->AsString() : ""); };
  RecordingLink link;
  link.SetDataSource(&source);
  ASSERT_EQ(box.GetField(), &first.FieldByName("Nombre"));
  link.heard.clear();
  source.SetDataSet(&second);
  EXPECT_EQ(box.GetField(), &second.FieldByName("Nombre"));
  EXPECT_EQ(shown.back(), "Ñuñoa");
  // The switch is heard as a close followed by an open, although both tables stay open throughout.
  EXPECT_EQ(link.heard, (std::vector<std::string>{"inactive", "active"}));
  // An edit made through the link after the switch must land in the second table and leave the
  // first one's row as it was.
  ASSERT_TRUE(box.Edit());
  box.GetField()->SetAsString("Santiago");
  second.Post();
  EXPECT_EQ(first.FieldByName("Nombre").AsString(), "Bogotá");
  EXPECT_EQ(second.FieldByName("Nombre").AsString(), "Santiago");
}

// Smart pointers let the test choose the order of destruction: dataset, then source, then link.
// Each one that goes must clear the pointer held to it, or the next check would read a destroyed
// object.
TEST(DataLinkLifetime, SourcesAndLinksDetachWhicheverGoesFirst) {
  auto table = std::make_unique<TestTable>();
  table->GetFieldDefs().Add("A", FieldType::Integer);
  table->Open();
  auto source = std::make_unique<DataSource>(table.get());
  FieldDataLink link;
  link.SetFieldName("A");
  link.SetDataSource(source.get());
  EXPECT_TRUE(link.Active());
  table.reset();
  EXPECT_EQ(source->GetDataSet(), nullptr);
  EXPECT_FALSE(link.Active());
  source.reset();
  EXPECT_EQ(link.GetDataSource(), nullptr);
}

namespace {

// Operators and their networks: the networks table follows the current operator.
class MasterDetail : public ::testing::Test {
 protected:
  // The networks are added out of key order, with operator 2 first, so the order the tests expect
  // comes from the index. The index starts with idOperador, the field that ties the detail to its
  // master, and idRed orders the rows within one operator.
  void SetUp() override {
    operadores.GetFieldDefs().Add("idOperador", FieldType::Smallint);
    operadores.GetFieldDefs().Add("Nombre", FieldType::String, 100);
    operadores.AddRow({1, "Telecom"});
    operadores.AddRow({2, "ETB"});
    operadores.AddRow({3, "Sin redes"});
    redes.GetFieldDefs().Add("idOperador", FieldType::Smallint);
    redes.GetFieldDefs().Add("idRed", FieldType::Smallint);
    redes.GetFieldDefs().Add("Descripcion", FieldType::String, 100);
    redes.AddRow({2, 1, "Bogotá"});
    redes.AddRow({1, 1, "Costa"});
    redes.AddRow({1, 2, "Centro"});
    redes.SetIndexFieldNames("idOperador;idRed");
    redes.SetMasterSource(&dsOperadores);
    redes.SetMasterFields("idOperador");
    operadores.Open();
    redes.Open();
  }

  // Moves the detail's own cursor to its end and leaves it there. The master does not move, so the
  // rows collected are those of its current operator.
  std::vector<std::string> Redes() {
    std::vector<std::string> out;
    for (redes.First(); !redes.Eof(); redes.Next())
      out.push_back(redes.FieldByName("Descripcion").AsString());
    return out;
  }

  // The source is declared after the tables because it is built on operadores. It is therefore
  // also destroyed before them.
  TestTable operadores, redes;
  DataSource dsOperadores{&operadores};
};

}  // namespace

TEST_F(MasterDetail, TheDetailShowsTheRowsOfTheMastersCurrentRow) {
  EXPECT_EQ(Redes(), (std::vector<std::string>{"Costa", "Centro"}));
  operadores.Next();
  EXPECT_EQ(Redes(), std::vector<std::string>{"Bogotá"});
  // Operator 3 has no networks, so the detail is empty. The appended row gets idOperador 3 from
  // the master, which keeps it within the detail's range after Post and makes the count 1.
  operadores.Next();
  EXPECT_TRUE(redes.IsEmpty());
  redes.Append();
  EXPECT_EQ(redes.FieldByName("idOperador").AsInteger(), 3) << "a new row takes the master key";
  redes.FieldByName("idRed").SetAsInteger(1);
  redes.Post();
  EXPECT_EQ(redes.RecordCount(), 1);
  // Back on operator 1 the detail shows its two networks again, without the row just added for
  // operator 3.
  operadores.First();
  EXPECT_EQ(redes.RecordCount(), 2);
}

TEST_F(MasterDetail, DisabledMasterControlsHoldTheDetailUntilEnabled) {
  operadores.DisableControls();
  operadores.Next();
  // The master already stands on operator 2, but the detail still counts the two networks of
  // operator 1. Enabling the controls brings it to the single one of operator 2.
  EXPECT_EQ(redes.RecordCount(), 2) << "the detail did not hear the move";
  operadores.EnableControls();
  EXPECT_EQ(redes.RecordCount(), 1);
}

TEST_F(MasterDetail, ClosingTheMasterLiftsTheRangeAndCircularLinksAreRefused) {
  operadores.Close();
  // With no master row to follow, the detail shows its three rows, whichever operator they belong
  // to.
  EXPECT_EQ(redes.RecordCount(), 3);
  // Two loops are tried: operadores following redes, which already follows operadores, and redes
  // following itself.
  DataSource dsRedes(&redes);
  EXPECT_EQ(ErrorOf([&] { operadores.SetMasterSource(&dsRedes); }),
            "Circular data links are not allowed.");
  EXPECT_EQ(ErrorOf([&] { redes.SetMasterSource(&dsRedes); }),
            "Circular data links are not allowed.");
}

TEST_F(MasterDetail, AnEditedDetailIsPostedBeforeTheMasterMoves) {
  redes.Edit();
  redes.FieldByName("Descripcion").SetAsString("Caribe");
  operadores.Next();
  EXPECT_EQ(redes.State(), DataSetState::Browse);
  // Rows is in the order of adding, so the edited row, first for operator 1 by index, is at
  // position 1. Values[2] is Descripcion. The master's move saved it without an explicit Post.
  EXPECT_EQ(redes.Rows[1].Values[2], Value("Caribe"));
}

TEST(CalculatedFields, ComputeOnEveryRowAndAfterEachChangeWhileEditing) {
  TestTable precios, monedas;
  monedas.GetFieldDefs().Add("idMoneda", FieldType::Smallint);
  monedas.GetFieldDefs().Add("Nombre", FieldType::String, 10);
  monedas.AddRow({1, "Peso"});
  monedas.AddRow({2, "Dólar"});
  monedas.Open();
  precios.CreateField("Precio", FieldType::Currency);
  precios.CreateField("Cantidad", FieldType::Integer);
  precios.CreateField("idMoneda", FieldType::Smallint);
  // Total and Moneda have no field definition below, since their values are worked out and not
  // stored in the rows.
  Field& total = precios.CreateField("Total", FieldType::Currency, 0, FieldKind::Calculated);
  Field& moneda = precios.CreateField("Moneda", FieldType::String, 10, FieldKind::Lookup);
  // The lookup takes idMoneda from the current price row, finds the row of monedas with the same
  // idMoneda and gives its Nombre: 2 gives "Dólar".
  moneda.SetLookupDataSet(&monedas);
  moneda.SetKeyFields("idMoneda");
  moneda.SetLookupKeyFields("idMoneda");
  moneda.SetLookupResultField("Nombre");
  precios.GetFieldDefs().Add("Precio", FieldType::Currency);
  precios.GetFieldDefs().Add("Cantidad", FieldType::Integer);
  precios.GetFieldDefs().Add("idMoneda", FieldType::Smallint);
  precios.AddRow({Currency{25000}, 3, 2});
  // A null key finds no currency, so Moneda is null on this row.
  precios.AddRow({Currency{10000}, 4, Value()});
  int calcs = 0;
  precios.OnCalcFields = [&](DataSet& ds) {
    ++calcs;
    EXPECT_EQ(ds.State(), DataSetState::CalcFields);
    // Currency counts ten-thousandths, so multiplying the units by a plain integer keeps the
    // scale: 25000 * 3 = 75000, which is 7.5. The second row gives 10000 * 4 = 40000, shown as
    // "4".
    ds.FieldByName("Total").SetAsCurrency(Currency{ds.FieldByName("Precio").AsCurrency().Units *
                                                   ds.FieldByName("Cantidad").AsInteger()});
  };
  precios.Open();
  EXPECT_EQ(total.AsCurrency(), Currency{75000});
  EXPECT_EQ(moneda.AsString(), "Dólar");
  precios.Next();
  EXPECT_EQ(total.AsString(), "4");
  EXPECT_TRUE(moneda.IsNull());
  precios.Edit();
  precios.FieldByName("idMoneda").SetAsInteger(1);
  // Setting a field recomputes the row at once, before any Post: the total becomes 10000 * 5 =
  // 50000, shown as "5", and the new key 1 gives "Peso".
  precios.FieldByName("Cantidad").SetAsInteger(5);
  EXPECT_EQ(total.AsString(), "5");
  EXPECT_EQ(moneda.AsString(), "Peso");
  EXPECT_EQ(ErrorOf([&] { total.SetAsFloat(1); }), "no error")
      << "calculated fields may be set while editing";
  // Cancel restores quantity 4 and the null key, and the total is worked out again from them. The
  // value set by hand just above is lost too.
  precios.Cancel();
  EXPECT_EQ(total.AsString(), "4");
  EXPECT_GT(calcs, 3);
  EXPECT_EQ(monedas.RecNo(), 1) << "lookups leave the lookup table where it was";
}

TEST_F(LocalidadesTest, BlockReadsWalkWithoutScrollNotices) {
  DataSource source(&table);
  RecordingLink link;
  link.SetDataSource(&source);
  table.Open();
  LogEvents();
  link.heard.clear();
  table.SetBlockReadSize(10);
  EXPECT_EQ(table.State(), DataSetState::BlockRead);
  int rows = 0;
  // The walk starts at the row Open left current, so it needs no First(). The dataset's event log
  // stays empty, while the link hears "record" and not a scroll.
  for (; !table.Eof(); table.Next()) ++rows;
  EXPECT_EQ(rows, 5);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(link.heard.front(), "record");
  table.SetBlockReadSize(0);
  EXPECT_EQ(table.State(), DataSetState::Browse);
}

TEST_F(DataLinks, ADisabledSourceSilencesItsLinks) {
  DataSource source(&table);
  RecordingLink link;
  link.SetDataSource(&source);
  table.Open();
  source.SetEnabled(false);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(source.State(), DataSetState::Inactive);
  // This move is missing from the expected list. The table stays open all along; the link hears
  // the source's disabling and enabling as "inactive" and "active".
  table.Next();
  source.SetEnabled(true);
  EXPECT_EQ(link.heard, (std::vector<std::string>{"active", "inactive", "active"}));
}
