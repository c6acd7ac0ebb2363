// Opening, fields, navigation, record numbers and bookmarks.
#include "dataset/DataSetFixture.h"

using namespace platform;
using namespace testing_support;

using DataSetBrowse = LocalidadesTest;

TEST_F(DataSetBrowse, OpenMakesDefaultFieldsAndStandsOnTheFirstRow) {
  EXPECT_EQ(table.State(), DataSetState::Inactive);
  // Default fields last as long as the dataset is open: none before, five while open, none again
  // after Close, when even a valid name is not found.
  EXPECT_EQ(table.FieldCount(), 0);
  table.Open();
  EXPECT_EQ(table.State(), DataSetState::Browse);
  ASSERT_EQ(table.FieldCount(), 5);
  EXPECT_EQ(table.Fields(1).FieldName(), "Nombre");
  EXPECT_EQ(table.Fields(0).Size(), 5);
  EXPECT_TRUE(table.Fields(0).Required());
  EXPECT_TRUE(table.Bof());
  EXPECT_FALSE(table.Eof());
  EXPECT_EQ(table.FieldByName("NOMBRE").AsString(), "Bogotá");
  // Currency holds ten-thousandths, so 15000 units read as 1.5 both as a float and as text.
  EXPECT_EQ(table.FieldByName("Costo").AsCurrency(), Currency{15000});
  EXPECT_DOUBLE_EQ(table.FieldByName("Costo").AsFloat(), 1.5);
  EXPECT_EQ(table.FieldByName("Costo").AsString(), "1.5");
  EXPECT_TRUE(table.FieldByName("Fecha").IsNull());
  EXPECT_EQ(ErrorOf([&] { table.FieldByName("Altura"); }), "Field 'Altura' not found");
  table.Close();
  EXPECT_EQ(table.FieldCount(), 0);
  EXPECT_EQ(ErrorOf([&] { table.FieldByName("Nombre"); }), "Field 'Nombre' not found");
}

TEST_F(DataSetBrowse, PersistentFieldsBindByNameAndKeepTheirAttributes) {
  Field& nombre = table.CreateField("NOMBRE", FieldType::String);
  nombre.SetDisplayLabel("Nombre de la localidad");
  nombre.SetVisible(false);
  Field& id = table.CreateField("idLocalidad", FieldType::FixedChar);
  table.Open();
  EXPECT_EQ(table.FieldCount(), 2);
  EXPECT_EQ(&table.Fields(0), &nombre);
  // No size was given on creation; opening takes 20 from the table's definition.
  EXPECT_EQ(nombre.Size(), 20);
  // FieldNo is the position in the table's definitions, counted from 1, and not the index in the
  // field list, which is 0 here.
  EXPECT_EQ(nombre.FieldNo(), 2);
  EXPECT_EQ(nombre.DisplayName(), "Nombre de la localidad");
  EXPECT_EQ(id.AsString(), "11001");
  id.SetIndex(0);
  EXPECT_EQ(&table.Fields(0), &id);
  table.Close();
  EXPECT_EQ(table.FieldCount(), 2) << "persistent fields stay";

  // The column exists but as Integer, so the open is refused and the dataset stays inactive.
  table.CreateField("Poblacion", FieldType::Date);
  EXPECT_EQ(ErrorOf([&] { table.Open(); }),
            "El campo 'Poblacion' no es del tipo esperado: se esperaba Date y es Integer.");
  EXPECT_FALSE(table.Active());
  // Creating a field for a missing column is accepted, because names are matched when the table
  // opens. The wrongly typed field is removed first so that the next open fails on the missing
  // one.
  EXPECT_EQ(ErrorOf([&] { table.CreateField("Altura", FieldType::Float); }), "no error");
  table.RemoveField(table.FieldByName("Poblacion"));
  EXPECT_EQ(ErrorOf([&] { table.Open(); }), "Field 'Altura' not found");
}

TEST_F(DataSetBrowse, NavigationSetsBofEofAndRecordNumbers) {
  table.Open();
  EXPECT_EQ(table.RecordCount(), 5);
  EXPECT_EQ(table.RecNo(), 1);
  table.Prior();
  EXPECT_TRUE(table.Bof());
  EXPECT_EQ(Id(), "11001");
  table.Next();
  EXPECT_FALSE(table.Bof());
  EXPECT_EQ(Id(), "05001");
  // MoveBy returns the rows really moved: from row 2 of 5 there are 3 left, so 10 gives 3 and sets
  // Eof on the last row.
  EXPECT_EQ(table.MoveBy(10), 3);
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(Id(), "13001");
  EXPECT_EQ(table.RecNo(), 5);
  table.Next();
  EXPECT_EQ(Id(), "13001");
  // From row 5 two rows back is row 3, "76001".
  EXPECT_EQ(table.MoveBy(-2), -2);
  EXPECT_EQ(Id(), "76001");
  table.Last();
  // Last sets Eof at once, with no further Next needed, just as First sets Bof.
  EXPECT_TRUE(table.Eof());
  EXPECT_FALSE(table.Bof());
  table.First();
  EXPECT_TRUE(table.Bof());
  table.SetRecNo(4);
  EXPECT_EQ(Id(), "08001");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"11001", "05001", "76001", "08001", "13001"}));
  EXPECT_EQ(Id(), "08001") << "the walk came back to its row";
}

TEST_F(DataSetBrowse, AnEmptyDatasetIsAtBothEndsAndHasNoValues) {
  // The rows go before the open, so the dataset never has a current one: RecNo is -1 and the
  // bookmark is the empty string.
  table.Rows.clear();
  table.Open();
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_TRUE(table.Bof());
  EXPECT_TRUE(table.Eof());
  EXPECT_TRUE(table.FieldByName("Nombre").IsNull());
  EXPECT_EQ(table.RecNo(), -1);
  EXPECT_EQ(table.GetBookmark(), "");
  // Moving in an empty dataset does nothing and raises no error, unlike Delete, which is refused.
  table.Next();
  table.Last();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(ErrorOf([&] { table.Delete(); }),
            "No se puede efectuar esta operación con el conjunto de datos vacío.");
  EXPECT_EQ(ErrorOf([&] { table.FieldByName("Nombre").SetAsString("x"); }),
            "El conjunto de datos no está en modo de edición o inserción.");
}

TEST_F(DataSetBrowse, BookmarksReturnToTheirRowAndEmptyOnesSortLast) {
  table.Open();
  // Two rows on from the first is row 3, "76001", which comes before the last row, so comparing
  // the two bookmarks gives -1 and the reverse 1.
  table.MoveBy(2);
  Bookmark cali = table.GetBookmark();
  table.Last();
  Bookmark last = table.GetBookmark();
  table.GotoBookmark(cali);
  EXPECT_EQ(Id(), "76001");
  EXPECT_EQ(table.CompareBookmarks(cali, last), -1);
  EXPECT_EQ(table.CompareBookmarks(last, cali), 1);
  // An empty bookmark sorts after a real one and equals another empty one.
  EXPECT_EQ(table.CompareBookmarks("", cali), 1);
  EXPECT_EQ(table.CompareBookmarks(cali, ""), -1);
  EXPECT_EQ(table.CompareBookmarks("", ""), 0);
  EXPECT_TRUE(table.BookmarkValid(cali));
  // Deleting makes the following row, "08001", current. The failed GotoBookmark afterwards must
  // leave the cursor there.
  table.Delete();
  EXPECT_FALSE(table.BookmarkValid(cali));
  EXPECT_EQ(ErrorOf([&] { table.GotoBookmark(cali); }), "No se encontró el registro.");
  EXPECT_EQ(Id(), "08001");
}

TEST_F(DataSetBrowse, FieldsConvertBetweenTypesAndRefuseWhatTheirTypeCannotGive) {
  table.Open();
  Field& poblacion = table.FieldByName("Poblacion");
  EXPECT_EQ(poblacion.AsString(), "7000000");
  EXPECT_DOUBLE_EQ(poblacion.AsFloat(), 7000000.0);
  EXPECT_EQ(poblacion.AsLargeInt(), 7000000);
  EXPECT_TRUE(poblacion.AsBoolean());
  // Two kinds of refusal: an integer field can never give a date, so the message names the field
  // and type, while a text field fails on its value, which the message quotes.
  EXPECT_EQ(ErrorOf([&] { poblacion.AsDateTime(); }),
            "No se puede acceder al campo 'Poblacion' como tipo DateTime.");
  EXPECT_EQ(ErrorOf([&] { table.FieldByName("Nombre").AsInteger(); }),
            "'Bogotá' no es un número entero válido.");
  EXPECT_EQ(poblacion.DisplayWidth(), 11);
  EXPECT_EQ(table.FieldByName("Nombre").DisplayWidth(), 20);
  EXPECT_EQ(poblacion.GetAlignment(), Alignment::Right);
  EXPECT_TRUE(table.FieldByName("Costo").IsCurrency());
  // The flag is true for DisplayText and false for Text, so the prefix appears in the shown text
  // but not in the one to be edited. AsString does not pass through this handler, so calling it
  // here does not recurse.
  poblacion.OnGetText = [](Field& f, std::string& text, bool display) {
    text = (display ? "hab. " : "") + f.AsString();
  };
  EXPECT_EQ(poblacion.DisplayText(), "hab. 7000000");
  EXPECT_EQ(poblacion.Text(), "7000000");
}

TEST(DataSetMemo, BlobFieldsShowTheirKindAsDisplayText) {
  TestTable t;
  t.GetFieldDefs().Add("Observaciones", FieldType::Memo);
  t.GetFieldDefs().Add("Datos", FieldType::Blob);
  t.AddRow({"una nota", Value()});
  t.Open();
  // The display text names the kind of field in place of its contents, which AsString still gives.
  // The null blob shows its kind too, not an empty text.
  EXPECT_EQ(t.Fields(0).DisplayText(), "(MEMO)");
  EXPECT_EQ(t.Fields(0).AsString(), "una nota");
  EXPECT_EQ(t.Fields(1).DisplayText(), "(Blob)");
}
