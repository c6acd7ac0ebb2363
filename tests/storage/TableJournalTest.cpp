// The journal file a commit leaves behind is void and serves the table's next commit, which
// writes its own journal over the start of it.
#include "engine/storage/TableJournal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/base/PhysicalFile.h"
#include "tests/base/FileTestSupport.h"

namespace engine {
namespace {

constexpr std::uint32_t kPage = TTableJournal::kPageSize;

// A shorter journal written over a longer void one is read alone, also where its records end
// exactly where the longer one's next record begins (same header, pages saved in the same
// order): what is left past it carries another salt.
TEST(TableJournalTest, AShorterJournalOverALongerVoidOneIsReadAlone) {
  test::ScratchFolder folder;
  const std::string path = folder / "T.DAT";
  const std::string journalPath = TTableJournal::PathFor(path);
  TPhysicalFile file(path, false, false);
  const std::int32_t id = file.CreateFile();
  const auto fill = [&](char first, std::uint32_t pages) {
    for (std::uint32_t p = 0; p < pages; ++p) {
      const std::string page(kPage, static_cast<char>(first + p));
      ASSERT_EQ(file.WriteAt(id, std::uint64_t{p} * kPage, page.data(), kPage), kPage);
    }
  };
  fill('a', 8);

  TTableJournal journal;
  journal.Begin(journalPath, {&file, nullptr, nullptr});
  // A commit that rewrites every page: a journal of eight pages.
  fill('k', 8);
  journal.Commit();
  EXPECT_TRUE(std::filesystem::exists(journalPath));
  EXPECT_FALSE(TTableJournal::Exists(journalPath));
  EXPECT_GT(std::filesystem::file_size(journalPath), 8u * kPage);
  const std::string committed = test::ReadText(path);

  // The next commit writes the first page alone and fails: putting it back restores that page
  // and nothing else.
  fill('z', 1);
  EXPECT_TRUE(TTableJournal::Exists(journalPath));
  EXPECT_TRUE(journal.Undo());
  EXPECT_TRUE(test::ReadText(path) == committed) << "pages of the earlier journal were put back";
  EXPECT_FALSE(TTableJournal::Exists(journalPath));
  journal.End();
  file.CloseHandle(id);
}

}  // namespace
}  // namespace engine
