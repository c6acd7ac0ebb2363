/*
 * Opens a table of one row and reads its value, ignoring name case.
 */
#include <gtest/gtest.h>
#include "dataset/TestTable.h"
TEST(Smoke, Opens) {
  testing_support::TestTable t;
  t.GetFieldDefs().Add("A", platform::FieldType::Integer);
  t.AddRow({1});
  t.Open();
  EXPECT_EQ(t.FieldByName("a").AsInteger(), 1);
}
