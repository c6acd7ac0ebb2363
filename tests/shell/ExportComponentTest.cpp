// The export component: property rules, column kinds, refusals, the source's position, the
// failure event, view mode and its temporary files.
#include <QWidget>

#include "client/shell/CustomExport.h"
#include "tests/shell/ExportTestSupport.h"

using namespace exporttest;

// Drives the export component over the fixture's in-memory table and checks what each run leaves
// behind. The fixture installs recording services first, so messages, viewer calls, save dialogs
// and failures land in counters and lists that the tests compare. Most runs open the table with
// Texts and then go through Run, which sets options, type and path, exports, and returns the
// file's bytes. Property rules and refusals are checked directly on the component. Failure counts
// are cumulative within a test, so each further failed run must add exactly one.
TEST_F(ExportTest, DefaultsAndPropertyRules) {
  EXPECT_EQ(export_.ExportType, TExportType::xMicrosoft_Excel);
  EXPECT_TRUE(export_.ViewOnly);
  EXPECT_EQ(export_.Options(),
            (TExportOptions{ExportOption::NumberRows, ExportOption::ShowColHeaders,
                            ExportOption::ShowClipboardMsg, ExportOption::ShowProgress,
                            ExportOption::TimeStamp}));
  EXPECT_EQ(export_.ListExportTypes().size(), 10u);
  EXPECT_EQ(export_.XL_Options.PageFooter, "Página &P de &N");
  // ExportAllWhenNoneSelected is dropped from a set that lacks SelectedRowsOnly, so only
  // NumberRows comes back.
  export_.SetOptions({ExportOption::ExportAllWhenNoneSelected, ExportOption::NumberRows});
  EXPECT_EQ(export_.Options(), TExportOptions{ExportOption::NumberRows});
  // Control characters are deleted, not turned into spaces: the tab and the line break vanish and
  // the letters close up.
  export_.SetTitle("a\tb\r\nc");
  EXPECT_EQ(export_.Title(), "abc");
  export_.SetTruncateSymbol("  ~ ");
  EXPECT_EQ(export_.TruncateSymbol(), "~");
  // Trailing lines that are empty or hold only blanks are dropped, leaving one header line.
  export_.SetHeader({"uno", "", "  "});
  EXPECT_EQ(export_.Header(), std::vector<std::string>{"uno"});
  // The types are assigned with SYLK first but listed with HTML first: the list does not follow
  // the order of assignment.
  export_.AllowedTypes = {TExportType::xSYLK, TExportType::xHTML};
  EXPECT_EQ(export_.ListExportTypes(),
            (std::vector<std::string>{"HTML", "SYLK (vínculo simbólico)"}));
  EXPECT_EQ(ExportTypeFromName("Portapapeles"), TExportType::xClipboard);
  // An unknown name gives plain text instead of an exception.
  EXPECT_EQ(ExportTypeFromName("nada"), TExportType::xText);
}

TEST_F(ExportTest, ColWidthsAreTrimmedAndMustBePositiveIntegers) {
  // Kept is compared only when the widths are accepted, since a refusal throws before that line.
  struct Case {
    std::vector<std::string> Lines;
    std::string Bad;  // empty: accepted
    std::vector<std::string> Kept;
  };
  // An inner blank line is kept because a line's position picks its column: " 7 ", "", "3" becomes
  // "7", "", "3". A trailing blank goes, so "10", "" keeps only "10".
  for (const Case& c : std::vector<Case>{{{"10", "", "0"}, "0", {}},
                                         {{"10", ""}, "", {"10"}},
                                         {{" 7 ", "", "3"}, "", {"7", "", "3"}},
                                         {{"x"}, "x", {}},
                                         {{"-2"}, "-2", {}}}) {
    try {
      export_.SetColWidths(c.Lines);
      // Reached only if nothing was thrown, so a case that names a bad width fails here when the
      // component accepts it.
      EXPECT_TRUE(c.Bad.empty()) << c.Bad;
      EXPECT_EQ(export_.ColWidths(), c.Kept);
    } catch (const EExportError& e) {
      EXPECT_EQ(e.what(), "ColWidths Property Error\r\n\r\n\"" + c.Bad +
                              "\" is an Invalid Column Width. It must be a Positive Integer "
                              "Number greater than Zero.");
    }
  }
}

TEST(ExportColumnKinds, DateTimeKindFollowsTheDisplayFormat) {
  struct Case {
    const char* Format;
    ColumnKind Kind;
  };
  // The kind depends on which parts the format shows. "h:nn am/pm" has hours and no date, so it is
  // time only; an empty format, "c", or a lone "am/pm" counts as date and time.
  for (const Case& c :
       {Case{"hh:nn", ColumnKind::ckTimeOnly}, Case{"dd/mm/yyyy hh:nn", ColumnKind::ckDateTime},
        Case{"c", ColumnKind::ckDateTime}, Case{"", ColumnKind::ckDateTime},
        Case{"dd/mm/yyyy", ColumnKind::ckDateOnly}, Case{"h:nn am/pm", ColumnKind::ckTimeOnly},
        Case{"am/pm", ColumnKind::ckDateTime}}) {
    platform::Field f("F", FieldType::DateTime);
    f.SetDisplayFormat(c.Format);
    EXPECT_EQ(TExportDataSet::KindOfField(f), c.Kind) << c.Format;
  }
  platform::Field money("M", FieldType::Float);
  // The currency flag decides here, although the field's type is Float.
  money.SetCurrency(true);
  EXPECT_EQ(TExportDataSet::KindOfField(money), ColumnKind::ckCurrency);
  EXPECT_EQ(TExportDataSet::KindOfField(platform::Field("S", FieldType::String, 5)),
            ColumnKind::ckText);
  EXPECT_EQ(TExportDataSet::KindOfField(platform::Field("I", FieldType::AutoInc)),
            ColumnKind::ckNumber);
}

TEST_F(ExportTest, RefusalsNameTheirCause) {
  // This component has neither a dataset nor a failure handler, so its refusal cannot touch
  // failed_; the count of 1 below comes from export_ alone.
  TExportTable none;
  try {
    none.RunExport();
    ADD_FAILURE();
  } catch (const EExportError& e) {
    EXPECT_STREQ(e.what(), "Debe asignar un TDataSet antes de tratar de Exportar/Imprimir.");
  }
  try {
    // The fixture has assigned the table but nothing has opened it, which gives the second refusal
    // rather than the first.
    export_.RunExport();
    ADD_FAILURE();
  } catch (const EExportError& e) {
    EXPECT_STREQ(e.what(),
                 "DataSet asignado no Activo. Por favor, establezca la propiedad Active a True "
                 "antes de tratar de Exportar/Imprimir.");
  }
  EXPECT_EQ(failed_, 1);
}

TEST_F(ExportTest, EmptyDatasetAndHiddenColumnsWarnAndFailOnce) {
  Texts({"A", "B"}, {});
  // No timer is set to answer a dialog, so the empty dataset has to be refused before the format
  // choice would wait for a user.
  EXPECT_FALSE(export_.Execute());
  EXPECT_EQ(messages_, std::vector<std::string>{"No hay datos para exportar."});
  EXPECT_EQ(failed_, 1);
  table_.AppendRecord({"x", "y"});
  table_.Fields(0).SetVisible(false);
  table_.Fields(1).SetVisible(false);
  // Cleared so that the comparison below sees the second warning alone.
  messages_.clear();
  // Starts as true so that the false below can only come from the run.
  bool ok = true;
  Run(TExportType::xText_Comma_Delimited, {}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(messages_, std::vector<std::string>{
                           "No hay datos para exportar.\r\n\r\nCompruebe que las columnas están "
                           "Visible y que contienen datos."});
  EXPECT_EQ(failed_, 2);
  // Invisible columns are exported on request.
  EXPECT_EQ(Run(TExportType::xText_Comma_Delimited, {ExportOption::ExportInvisibleCols}),
            "\"x\",\"y\"\r\n");
}

TEST_F(ExportTest, RunKeepsTheCurrentRecordClearsExportFileAndCanExportTheCurrentOnly) {
  Texts({"A"}, {{"uno"}, {"dos"}, {"tres"}});
  // Moves to "dos", neither first nor last, so a run that failed to restore the position would
  // show.
  table_.Next();
  export_.SetCaptions({"Columna"});
  EXPECT_EQ(Run(TExportType::xText_Comma_Delimited, {ExportOption::ShowColHeaders}),
            "\"Columna\"\r\n\"uno\"\r\n\"dos\"\r\n\"tres\"\r\n");
  EXPECT_EQ(table_.FieldByName("A").AsString(), "dos");
  // The path is cleared after a run, so every export to a file has to set it again.
  EXPECT_TRUE(export_.ExportFile.empty());
  EXPECT_FALSE(table_.ControlsDisabled());
  // With this component, SelectedRowsOnly means the current record. The heading is gone because
  // ShowColHeaders is not in this set.
  EXPECT_EQ(Run(TExportType::xText_Comma_Delimited, {ExportOption::SelectedRowsOnly}),
            "\"dos\"\r\n");
  EXPECT_EQ(table_.FieldByName("A").AsString(), "dos");
  EXPECT_EQ(failed_, 0);
}

TEST_F(ExportTest, FooterWithAnIntegerSpecifierFailsTheRun) {
  Texts({"A"}, {{"x"}});
  // The footer receives the row count as a floating-point value, so %d is refused while a form
  // such as %.0f would do.
  export_.SetFooter({"Total: %d"});
  bool ok = true;
  Run(TExportType::xText, {}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(failed_, 1);
  ASSERT_EQ(messages_.size(), 1u);
  // The length is in bytes: 41 characters, with the accented o taking two in UTF-8.
  EXPECT_EQ(messages_[0].substr(0, 42), "La exportación ha fallado. Intentelo con ");
  EXPECT_TRUE(viewed_.empty());
}

TEST_F(ExportTest, UnwritablePathFailsWithTheWritersMessage) {
  Texts({"A"}, {{"x"}});
  int begun = 0;
  export_.OnBeginExport = [&](TExportXComponent&) { ++begun; };
  export_.SetOptions({});
  export_.ExportType = TExportType::xText_Comma_Delimited;
  export_.ViewOnly = false;
  // The subfolder is never created, so the file cannot be opened.
  export_.ExportFile = folder_ + "/missing/out.csv";
  EXPECT_FALSE(export_.RunExport());
  EXPECT_EQ(failed_, 1);
  // The begin event is not raised when the output cannot be opened.
  EXPECT_EQ(begun, 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("missing/out.csv"), std::string::npos);
  EXPECT_TRUE(export_.ExportFile.empty());
}

TEST_F(ExportTest, FileModeWithoutANameAsksAndCancellingFails) {
  Texts({"A"}, {{"x"}});
  export_.ViewOnly = false;
  export_.ExportType = TExportType::xHTML;
  // The fixture's save dialog counts the call and returns no name, which the component treats as a
  // cancellation and a failure.
  EXPECT_FALSE(export_.RunExport());
  EXPECT_EQ(saveDialogs_, 1);
  EXPECT_EQ(failed_, 1);
}

TEST_F(ExportTest, ViewModeWritesPrivateTemporaryFilesDeletedAtTheEnd) {
  Texts({"A"}, {{"x"}});
  int finished = 0;
  export_.OnExportFinished = [&](TExportXComponent&) { ++finished; };
  export_.SetOptions({ExportOption::ShowColHeaders});
  export_.ExportType = TExportType::xText_Comma_Delimited;
  // ViewOnly is left at its default of true, so no path is needed. Two runs show that each gets
  // its own file name.
  ASSERT_TRUE(export_.RunExport());
  ASSERT_TRUE(export_.RunExport());
  EXPECT_EQ(finished, 2);
  ASSERT_EQ(viewed_.size(), 2u);
  EXPECT_NE(viewed_[0], viewed_[1]);
  std::string folder = ExportTempFolder();
  for (const std::string& v : viewed_) {
    // The 4 extra characters are "/exp", the separator and the common start of the names.
    EXPECT_EQ(v.substr(0, folder.size() + 4), folder + "/exp");
    EXPECT_EQ(v.substr(v.size() - 4), ".csv");
    EXPECT_EQ(ReadFile(v), "\"A\"\r\n\"x\"\r\n");
  }
  // A file of another program beside ours in the system's folder is left alone.
  std::string foreign = std::filesystem::path(folder).parent_path().string() + "/exp-foreign.csv";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // deletion runs.
  std::ofstream(foreign) << "x";
  DeleteExportTempFiles();
  EXPECT_FALSE(std::filesystem::exists(viewed_[0]));
  EXPECT_FALSE(std::filesystem::exists(viewed_[1]));
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(std::filesystem::exists(foreign));
  // This file lies outside the fixture's scratch folder, so TearDown would not remove it.
  std::filesystem::remove(foreign);
}

TEST_F(ExportTest, ShowProgressDisablesTheOwnerOnlyDuringTheRun) {
  QWidget form;
  // Declared after the form, so it is destroyed before its owner.
  TExportTable owned(&form);
  owned.SetDataSet(&table_);
  Texts({"A"}, {{"x"}, {"y"}});
  bool enabledDuring = true;
  // The footer event serves as a probe inside the run: the form must be disabled at that moment,
  // and both rows already counted.
  owned.OnWriteFooter = [&](TExportXComponent&, int rows) {
    enabledDuring = form.isEnabled();
    EXPECT_EQ(rows, 2);
  };
  owned.SetOptions({ExportOption::ShowProgress});
  owned.ExportType = TExportType::xText_Comma_Delimited;
  owned.ViewOnly = false;
  owned.ExportFile = folder_ + "/p.csv";
  EXPECT_TRUE(owned.RunExport());
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(form.isEnabled());
}
