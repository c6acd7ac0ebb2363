// The grid model of a workbook's sheet over the committed workbooks of the reader's tests:
// extent, headers, cell texts and alignment, Reload after the reader changes sheet, and a view
// that renders it (saved as a PNG under ZORVEL_SCREENSHOTS, to be looked at).
#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "platform/ui/SheetModel.h"
#include "platform/xls/WorkbookReader.h"

namespace {

using platform::SheetModel;
using platform::WorkbookReader;

// Checks SheetModel over a WorkbookReader that stays outside it: a test opens a workbook, hands
// the reader over with SetReader and then asks through the ordinary Qt model calls. The active
// sheet belongs to the reader, so after changing it there the tests call Reload before they look
// at the extent again. The fixture class prepares this pairing for the tests of the first sheet,
// and the others build their own.
std::string Workbook(const char* name) {
  return std::string(ZORVEL_XLS_TESTS) + "/fixtures/" + name;
}

// Rows and columns count from 1 here, as in the reader, and from 0 in the model: cell 3,2 is
// index(2, 1).
QString Text(const SheetModel& model, int row, int col) {
  return model.data(model.index(row - 1, col - 1)).toString();
}

Qt::Alignment Alignment(const SheetModel& model, int row, int col) {
  return model.data(model.index(row - 1, col - 1), Qt::TextAlignmentRole).value<Qt::Alignment>();
}

// The model over the first sheet of LibreOffice's workbook, with "," as the decimal separator.
class FormulasSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    reader.OpenFile(Workbook("lo_formulas.xls"));
    model.SetDecimalSeparator(",");
    model.SetReader(&reader);
  }

  // Declared before the model, which keeps a pointer to it, so the model is destroyed first.
  WorkbookReader reader;
  SheetModel model;
};

TEST(SheetModel, NamesColumnsByLetters) {
  // The cases sit where a letter wraps or is added, as there is no letter for zero: 52 is 1*26 +
  // 26, AZ; 53 is 2*26 + 1, BA; 256 is 9*26 + 22, IV.
  const std::pair<int, const char*> cases[] = {{1, "A"},   {2, "B"},   {26, "Z"},  {27, "AA"},
                                               {52, "AZ"}, {53, "BA"}, {256, "IV"}};
  for (const auto& [column, letters] : cases)
    EXPECT_EQ(SheetModel::ColumnLetters(column), QString(letters)) << column;
}

TEST_F(FormulasSheet, ShowsTheActiveSheetAsTheReaderReadsIt) {
  // The extent reaches the last cell of the list below, row 11 and column 256, which is also the
  // last column an .xls sheet can have.
  EXPECT_EQ(model.rowCount(), 11);
  EXPECT_EQ(model.columnCount(), 256);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "A");
  EXPECT_EQ(model.headerData(255, Qt::Horizontal).toString(), "IV");
  EXPECT_EQ(model.headerData(10, Qt::Vertical).toString(), "11");
  const struct {
    int row, col;
    const char* text;
    Qt::Alignment alignment;
  } cells[] = {
      {1, 1, "Código", Qt::AlignLeft},
      {3, 2, "0,333333333333333", Qt::AlignRight},
      {2, 4, "VERDADERO", Qt::AlignHCenter},
      {2, 5, "#DIV/0!", Qt::AlignHCenter},
      {3, 5, "#N/A", Qt::AlignHCenter},
      {2, 6, "29/02/2024", Qt::AlignRight},
      {4, 6, "31/12/2023 13:45:30", Qt::AlignRight},
      {5, 6, "12:00:00", Qt::AlignRight},
      {7, 1, "", Qt::AlignLeft},
      {11, 256, "columna IV", Qt::AlignLeft},
  };
  for (const auto& c : cells) {
    EXPECT_EQ(Text(model, c.row, c.col), QString(c.text)) << c.row << "," << c.col;
    // The list gives only the horizontal part, since the vertical centring is the same for each
    // cell.
    EXPECT_EQ(Alignment(model, c.row, c.col), c.alignment | Qt::AlignVCenter)
        << c.row << "," << c.col;
  }
  EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
}

TEST(SheetModel, ReloadFollowsTheReadersActiveSheet) {
  WorkbookReader reader;
  reader.OpenFile(Workbook("lo_formulas.xls"));
  SheetModel model;
  model.SetReader(&reader);
  // Attached after SetReader and read before SetReader(nullptr), so the two resets counted are
  // those of the two Reload calls.
  QSignalSpy resets(&model, &SheetModel::modelReset);
  reader.SetActiveSheet(2);  // empty
  model.Reload();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 0);
  reader.SetActiveSheet(3);
  model.Reload();
  EXPECT_EQ(model.rowCount(), 2000);
  EXPECT_EQ(model.columnCount(), 6);
  // No separator was set on this model, so the decimal point here is its default, unlike the comma
  // of the fixture.
  EXPECT_EQ(Text(model, 3, 3), "0.5");
  EXPECT_EQ(resets.count(), 2);
  model.SetReader(nullptr);
  EXPECT_EQ(model.rowCount(), 0);
  // Without a reader the model must still answer, with an invalid QVariant and not with an empty
  // text.
  EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
}

TEST_F(FormulasSheet, RendersInAGrid) {
  QTableView view;
  view.setModel(&model);
  view.horizontalHeader()->setDefaultSectionSize(110);
  view.resize(720, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const QImage image = view.grab().toImage();
  ASSERT_FALSE(image.isNull());
  const QString folder = qEnvironmentVariable("ZORVEL_SCREENSHOTS");
  if (!folder.isEmpty()) {
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + "/sheet-grid.png"));
  }
}

}  // namespace
