/*
 * Checks the path helpers as plain string functions: delimiters, extensions, splitting, and the
 * choice of an unused file name. Both slash and backslash count as delimiters in the input, and
 * surrounding blanks are trimmed by several of the helpers. The name search asks a callback
 * whether a candidate exists, so these tests need no real files.
 */
#include "engine/base/PathUtils.h"

#include <gtest/gtest.h>

#include <set>

namespace engine {
namespace {

TEST(PathUtilsTest, DelimitersAreAddedAndRemovedAcceptingBothKinds) {
  EXPECT_EQ(NormalizePathDelimiters("a\\b/c\\"), "a/b/c/");
  EXPECT_EQ(AddPathDelimiter(""), "");
  EXPECT_EQ(AddPathDelimiter(" \t/data/db \n"), "/data/db/");
  EXPECT_EQ(AddPathDelimiter("/data/db/"), "/data/db/");
  EXPECT_EQ(AddPathDelimiter("C:\\db\\"), "C:\\db\\");
  // The blanks go first and then a single delimiter, which leaves one of the two; the plural forms
  // below strip the whole run.
  EXPECT_EQ(RemoveTrailingPathDelimiter("/a/b// "), "/a/b/");
  EXPECT_EQ(RemoveLeadingPathDelimiter(" //a"), "/a");
  EXPECT_EQ(RemoveTrailingPathDelimiters("/a/b/\\/"), "/a/b");
  EXPECT_EQ(RemoveLeadingPathDelimiters("\\//a/"), "a/");
  EXPECT_EQ(StripPathDelimiters("//a/b//"), "a/b");
  EXPECT_EQ(StripPathDelimiters("///"), "");
}

TEST(PathUtilsTest, ContainsPath) {
  EXPECT_TRUE(ContainsPath(""));
  EXPECT_TRUE(ContainsPath("db/table"));
  EXPECT_TRUE(ContainsPath("db\\table"));
  EXPECT_TRUE(ContainsPath("C:table"));
  EXPECT_FALSE(ContainsPath("table"));
}

TEST(PathUtilsTest, ExtensionsAreComparedWithoutRegardToCase) {
  EXPECT_EQ(RemoveFileExt("/data/Costs.DAT", ".dat"), "/data/Costs");
  EXPECT_EQ(RemoveFileExt("/data/Costs.DAT", ".IDX"), "/data/Costs.DAT");
  EXPECT_EQ(RemoveFileExt("/data/Costs.DAT", ""), "/data/Costs");
  // An empty extension means "remove whatever there is", but a dot in a folder name does not
  // count.
  EXPECT_EQ(RemoveFileExt("/da.ta/Costs", ""), "/da.ta/Costs");
  EXPECT_EQ(RemoveFileExt("C:\\da.ta\\Costs", ""), "C:\\da.ta\\Costs");
  EXPECT_EQ(ForceFileExt(" /data/Costs.DAT ", ".DAT", ".DBK"), "/data/Costs.DBK");
  EXPECT_EQ(ForceFileExt("/data/Costs", ".DAT", ".DBK"), "/data/Costs.DBK");
  // An extension other than the expected one is kept, and the new one is added after it.
  EXPECT_EQ(ForceFileExt("/data/Costs.IDX", ".DAT", ".DBK"), "/data/Costs.IDX.DBK");
  EXPECT_EQ(ExtractFileBaseName("/data/sub\\Costs.dat", ".DAT"), "Costs");
  EXPECT_EQ(ExtractFileBaseName("Costs.dat", ""), "Costs");
  EXPECT_EQ(ExtractFileFolder("/data/sub\\Costs.dat"), "/data/sub\\");
  EXPECT_EQ(ExtractFileFolder("/data/Costs.DAT"), "/data/");
  EXPECT_EQ(ExtractFileFolder("Costs.dat"), "");
}

TEST(GetUniqueFileNameTest, TakesTheFirstFreeCounter) {
  std::set<std::string> taken;
  std::vector<bool> inMemoryFlags;
  auto exists = [&](const std::string& name, bool inMemory) {
    inMemoryFlags.push_back(inMemory);
    return taken.count(name) > 0;
  };
  const std::string first = GetUniqueFileName("/tmp/dir", ".TMP", true, exists);
  ASSERT_EQ(first.rfind("/tmp/dir/", 0), 0u);
  ASSERT_EQ(first.substr(first.size() - 5), "0.TMP");
  const std::string prefix = first.substr(0, first.size() - 5);
  // "/tmp/dir/" has nine characters, so what remains is the part between the folder and the
  // counter.
  const std::string digits = prefix.substr(9);
  EXPECT_GE(digits.size(), 1u);
  EXPECT_LE(digits.size(), 5u);
  taken = {prefix + "0.TMP", prefix + "1.TMP"};
  // The same prefix comes back on the second call, so with counters 0 and 1 taken the answer must
  // end in 2.
  EXPECT_EQ(GetUniqueFileName("/tmp/dir/", ".TMP", true, exists), prefix + "2.TMP");
  EXPECT_EQ(inMemoryFlags, std::vector<bool>(inMemoryFlags.size(), true));
}

TEST(GetUniqueFileNameTest, GivesUpWhenEveryCounterIsTaken) {
  EXPECT_EQ(GetUniqueFileName("/d", ".X", false, [](const std::string&, bool) { return true; }),
            "");
}

}  // namespace
}  // namespace engine
