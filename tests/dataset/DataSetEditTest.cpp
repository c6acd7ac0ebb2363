// Edit, insert, append, post, cancel and delete: their events, checks and the rows they leave.
#include "dataset/DataSetFixture.h"
#include "platform/dataset/ExceptionHandling.h"

using namespace platform;
using namespace testing_support;

using DataSetEdit = LocalidadesTest;

// The log is installed after Open and Next, so no scroll entries get into the exact list compared
// below. Next puts the cursor on 05001, which is Rows[1].
TEST_F(DataSetEdit, EditPostRunsTheEventsInOrderAndKeepsTheRowCurrent) {
  table.Open();
  table.Next();
  LogEvents();
  table.Edit();
  EXPECT_EQ(table.State(), DataSetState::Edit);
  EXPECT_EQ(table.EditCalls, 1);
  table.FieldByName("Nombre").SetAsString("Medellín D.E.");
  EXPECT_TRUE(table.Modified());
  EXPECT_TRUE(table.FieldByName("Nombre").Modified());
  EXPECT_FALSE(table.FieldByName("Poblacion").Modified());
  // While editing, OldValue still gives the row as it was read and NewValue the pending text. Both
  // are checked before Post, which ends the edit.
  EXPECT_EQ(table.FieldByName("Nombre").OldValue(), Value("Medellín"));
  EXPECT_EQ(table.FieldByName("Nombre").NewValue(), Value("Medellín D.E."));
  table.Post();
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));
  EXPECT_EQ(Id(), "05001");
  EXPECT_EQ(table.FieldByName("Nombre").AsString(), "Medellín D.E.");
  // Values[1] is Nombre, the second field defined by the fixture. Field writes go to a record
  // buffer, and InternalPost is what copies them into Rows.
  EXPECT_EQ(table.Rows[1].Values[1], Value("Medellín D.E."));
}

// The pending 1 lives only in the record buffer, so Cancel has nothing to undo in Rows.
// CancelCalls goes up because the table is told that an edit, not an insert, was given up.
TEST_F(DataSetEdit, CancelRestoresTheRowAndFreesWhatTheEditTook) {
  table.Open();
  table.Edit();
  table.FieldByName("Poblacion").SetAsInteger(1);
  LogEvents();
  table.Cancel();
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeCancel", "AfterCancel"}));
  EXPECT_EQ(table.CancelCalls, 1);
  EXPECT_EQ(table.FieldByName("Poblacion").AsInteger(), 7000000);
  EXPECT_EQ(table.Rows[0].Values[2], Value(7000000));
}

TEST_F(DataSetEdit, AppendAndInsertPlaceTheNewRowAndRunOnNewRecord) {
  table.Open();
  // Two steps from 11001 lead to 76001, the row that Insert must place the new one in front of.
  table.MoveBy(2);
  LogEvents();
  // This replaces the handler that LogEvents put on OnNewRecord, so it has to come after that call
  // and must log the name itself.
  table.OnNewRecord = [this](DataSet& ds) {
    log.push_back("OnNewRecord");
    ds.FieldByName("Poblacion").SetAsInteger(0);
  };
  table.Insert();
  EXPECT_EQ(table.State(), DataSetState::Insert);
  EXPECT_FALSE(table.Modified()) << "values of OnNewRecord do not count as changes";
  EXPECT_EQ(table.FieldByName("Poblacion").AsInteger(), 0);
  EXPECT_TRUE(table.FieldByName("Nombre").IsNull());
  // A row not yet posted has no place among the visible rows, hence -1 and not a position counted
  // from 1.
  EXPECT_EQ(table.RecNo(), -1);
  table.FieldByName("idLocalidad").SetAsString("17001");
  table.Post();
  EXPECT_EQ(Id(), "17001");
  table.Append();
  table.FieldByName("idLocalidad").SetAsString("23001");
  table.Post();
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeInsert", "OnNewRecord", "AfterInsert",
                                           "BeforePost", "AfterPost", "BeforeInsert", "OnNewRecord",
                                           "AfterInsert", "BeforePost", "AfterPost"}));
  // Insert put 17001 just before 76001, where the cursor stood. Append put 23001 after 13001,
  // although the cursor was on 17001 at the time.
  EXPECT_EQ(Ids(), (std::vector<std::string>{"11001", "05001", "17001", "76001", "08001", "13001",
                                             "23001"}));
}

TEST_F(DataSetEdit, CancellingAnInsertReturnsToTheRowItStartedFrom) {
  table.Open();
  // Three steps from 11001 lead to 08001. Append shows its new row at the end, yet Cancel must
  // come back here and not to the last row.
  table.MoveBy(3);
  table.Append();
  table.FieldByName("idLocalidad").SetAsString("99999");
  table.Cancel();
  EXPECT_EQ(Id(), "08001");
  EXPECT_EQ(table.RecordCount(), 5);
  // Leaving an unchanged new row discards it; a changed one is posted.
  table.Append();
  // Nothing was assigned since Append, so moving away drops the row and the count stays at 5.
  // Below, one assigned field is enough for First to post it, giving 6.
  table.Next();
  EXPECT_EQ(table.RecordCount(), 5);
  table.Append();
  table.FieldByName("idLocalidad").SetAsString("99999");
  table.First();
  EXPECT_EQ(table.RecordCount(), 6);
}

TEST_F(DataSetEdit, BeforeEventsVetoWithAbortAndLeaveTheStateAsItWas) {
  table.Open();
  table.BeforeEdit = [](DataSet&) { Abort(); };
  EXPECT_THROW(table.Edit(), EAbort);
  EXPECT_EQ(table.State(), DataSetState::Browse);
  // An empty handler switches the veto off, so the next Edit goes through.
  table.BeforeEdit = nullptr;
  table.Edit();
  table.FieldByName("Nombre").SetAsString("X");
  // Unlike Abort, this error carries a message for the user. The edit stays open with its typed
  // value, so the post can be tried again.
  table.BeforePost = [](DataSet&) {
    throw EDatabaseError("Llave duplicada. El registro no puede ser insertado.");
  };
  EXPECT_EQ(ErrorOf([&] { table.Post(); }), "Llave duplicada. El registro no puede ser insertado.");
  EXPECT_EQ(table.State(), DataSetState::Edit) << "the row stays for correction";
  EXPECT_EQ(table.FieldByName("Nombre").AsString(), "X");
  table.BeforeDelete = [](DataSet&) { Abort(); };
  // The refused Post left the table editing. Cancel ends that first, so the Delete below starts
  // from Browse and is stopped by BeforeDelete alone.
  table.Cancel();
  EXPECT_THROW(table.Delete(), EAbort);
  EXPECT_EQ(table.RecordCount(), 5);
}

TEST_F(DataSetEdit, RequiredAndReadOnlyFieldsAreEnforced) {
  table.Open();
  table.Append();
  table.FieldByName("Nombre").SetAsString("Sin código");
  // The message for a missing value names the display label, so it reads Código here and not
  // idLocalidad, the field the fixture defines as required.
  table.FieldByName("idLocalidad").SetDisplayLabel("Código");
  EXPECT_EQ(ErrorOf([&] { table.Post(); }), "El campo 'Código' debe tener un valor.");
  EXPECT_EQ(table.State(), DataSetState::Insert);
  table.Cancel();
  table.FieldByName("Costo").SetReadOnly(true);
  table.Edit();
  // A read-only field refuses at the assignment itself, without waiting for Post.
  EXPECT_EQ(ErrorOf([&] { table.FieldByName("Costo").SetAsFloat(2); }),
            "El campo 'Costo' no se puede modificar.");
  table.Cancel();
  // The flag is read through InternalCanModify on each call, so it takes effect on a table that is
  // already open.
  table.ReadOnlySource = true;
  EXPECT_EQ(ErrorOf([&] { table.Edit(); }),
            "No se puede modificar un conjunto de datos de solo lectura.");
  EXPECT_EQ(ErrorOf([&] { table.Append(); }),
            "No se puede modificar un conjunto de datos de solo lectura.");
}

TEST_F(DataSetEdit, ValidationSeesTheNewValueAndMayReplaceItBeforeRefusing) {
  // The gamma rule of the subcomponents: out of 0..1 while editing, the field takes 1.0 and
  // the edit is refused.
  table.Open();
  Field& costo = table.FieldByName("Costo");
  // The handler runs with the new value already readable through the field. For 1.5 it stores 1.0
  // and then throws, so the caller gets the error while the field keeps 1.0 and not the value it
  // had before.
  costo.OnValidate = [](Field& f) {
    if (f.GetDataSet()->State() == DataSetState::Edit && (f.AsFloat() < 0 || f.AsFloat() > 1)) {
      f.SetAsFloat(1.0);
      throw EDatabaseError("Valor no es válido. Indique un valor para Gamma entre 0 y 1.");
    }
  };
  std::vector<std::string> changes;
  costo.OnChange = [&](Field& f) { changes.push_back(f.AsString()); };
  table.Edit();
  EXPECT_EQ(ErrorOf([&] { costo.SetAsFloat(1.5); }),
            "Valor no es válido. Indique un valor para Gamma entre 0 y 1.");
  EXPECT_EQ(costo.AsFloat(), 1.0);
  costo.SetAsFloat(0.25);
  // Currency counts ten-thousandths, so 0.25 is 2500.
  EXPECT_EQ(costo.AsCurrency(), Currency{2500});
  // Neither the refused 1.5 nor the 1.0 put in its place reaches OnChange. The accepted 0.25 is
  // the one entry.
  EXPECT_EQ(changes, std::vector<std::string>{"0.25"});
  table.Post();
  table.Append();
  // The state is now Insert, so the range test in the handler is false and 7 is accepted.
  costo.SetAsFloat(7);
  EXPECT_EQ(costo.AsFloat(), 7.0) << "a new row takes any value";
}

TEST_F(DataSetEdit, DeleteMovesToTheNextRowOrToTheLastAtTheEnd) {
  table.Open();
  table.Next();
  LogEvents();
  table.Delete();
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeDelete", "AfterDelete"}));
  // The row after the deleted 05001 becomes current without a call to Next.
  EXPECT_EQ(Id(), "76001");
  table.Last();
  table.Delete();
  EXPECT_EQ(Id(), "08001");
  EXPECT_TRUE(table.Eof()) << "a loop that deletes as it walks ends after the last row";
  // The usual clearing loop empties the table.
  table.First();
  while (!table.Eof()) table.Delete();
  // The loop must not call Next, because Delete already moves to the following row and a further
  // step would skip one. Deleting the last remaining row leaves Eof true, which ends it.
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_TRUE(table.Rows.empty());
}

TEST_F(DataSetEdit, PostErrorHandlersRetryOrAbort) {
  table.Open();
  table.Edit();
  table.FieldByName("idLocalidad").Clear();
  int calls = 0;
  // The first call asks for a retry without mending anything, so the post fails again. The second
  // call fills the field before retrying and the third attempt succeeds, which is why calls ends
  // at 2.
  table.OnPostError = [&](DataSet& ds, const std::exception& e, DataAction& action) {
    EXPECT_STREQ(e.what(), "El campo 'idLocalidad' debe tener un valor.");
    if (++calls == 2) ds.FieldByName("idLocalidad").SetAsString("11001");
    action = DataAction::Retry;
  };
  table.Post();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_EQ(Id(), "11001");

  table.Edit();
  table.FieldByName("idLocalidad").Clear();
  table.OnPostError = [](DataSet&, const std::exception&, DataAction& action) {
    action = DataAction::Abort;
  };
  // With Abort the original error is replaced by EAbort, and the row stays in Edit for the user to
  // correct.
  EXPECT_THROW(table.Post(), EAbort);
  EXPECT_EQ(table.State(), DataSetState::Edit);
}

TEST_F(DataSetEdit, AppendRecordAndSetFieldsFillTheFirstFields) {
  table.Open();
  // Values go to the fields in order of definition, and fewer values than fields are allowed. The
  // call posts by itself, so the state is Browse again afterwards.
  table.AppendRecord({"52001", "Pasto", 400000});
  EXPECT_EQ(Id(), "52001");
  EXPECT_EQ(table.State(), DataSetState::Browse);
  table.SetFields({"52001", "San Juan de Pasto"});
  EXPECT_EQ(table.FieldByName("Nombre").AsString(), "San Juan de Pasto");
  EXPECT_EQ(ErrorOf([&] {
              // The bad number stands third, behind a valid new name. Nombre must still read as
              // before, which shows that no part of the refused call is kept.
              table.SetFields({"52001", "Pasto", "muchos"});
            }),
            "'muchos' no es un número entero válido.");
  EXPECT_EQ(table.State(), DataSetState::Browse) << "a refused SetFields cancels its edit";
  EXPECT_EQ(table.FieldByName("Nombre").AsString(), "San Juan de Pasto");
}

TEST_F(DataSetEdit, ARefusedNewRecordUndoesTheInsertAndEditOnAnEmptyTableInserts) {
  table.Open();
  table.MoveBy(2);
  // The handler throws halfway through Append. The table must drop the half-made row and return to
  // 76001 in Browse.
  table.OnNewRecord = [](DataSet&) { throw EDatabaseError("Defina un proyecto"); };
  EXPECT_EQ(ErrorOf([&] { table.Append(); }), "Defina un proyecto");
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_EQ(Id(), "76001");
  // Edit on the empty table turns into an insert, which runs OnNewRecord, so the throwing handler
  // has to go first.
  table.OnNewRecord = nullptr;
  table.First();
  while (!table.Eof()) table.Delete();
  table.Edit();
  EXPECT_EQ(table.State(), DataSetState::Insert);
  // A new row was never read from the table, so its old value is null.
  EXPECT_TRUE(table.FieldByName("Nombre").OldValue().IsNull());
}

TEST_F(DataSetEdit, OldValuesAreTheRowAsReadAndModifiedFlagsStartOverWithEachEdit) {
  table.Open();
  Field& nombre = table.FieldByName("Nombre");
  EXPECT_EQ(nombre.OldValue(), Value("Bogotá")) << "outside an edit the old value is the value";
  table.Edit();
  nombre.SetAsString("Bogotá D.C.");
  EXPECT_EQ(table.State(), DataSetState::Edit) << "reading old values leaves the state alone";
  EXPECT_EQ(nombre.OldValue(), Value("Bogotá"));
  table.Post();
  // The post made Bogotá D.C. the stored value. This second edit therefore takes it as the old
  // value and starts with the modified flag cleared.
  table.Edit();
  EXPECT_FALSE(nombre.Modified());
  EXPECT_EQ(nombre.OldValue(), Value("Bogotá D.C."));
  table.Cancel();
}
