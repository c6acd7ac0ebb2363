// The journal file a commit leaves behind is void and serves the table's next commit, which
// writes its own journal over the start of it; a journal left in force is found and applied.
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

// The journal of a table whose name holds a character beyond ASCII is found and applied: the
// engine names files in Windows-1252, the disk in UTF-8, and the journal names the table's
// files as the engine does.
TEST(TableJournalTest, ATableNamedBeyondAsciiIsPutBack) {
  test::ScratchFolder folder;
  const std::string path = folder / "A\xF1o.DAT";  // "Año" in Windows-1252
  const std::string onDisk = folder / "A\xC3\xB1o.DAT";
  TPhysicalFile file(path, false, false);
  const std::int32_t id = file.CreateFile();
  const auto fill = [&](char c) {
    const std::string page(2 * kPage, c);
    ASSERT_EQ(file.WriteAt(id, 0, page.data(), 2 * kPage), 2 * kPage);
  };
  fill('a');
  const std::string before = test::ReadText(onDisk);
  ASSERT_EQ(before.size(), 2 * kPage);

  TTableJournal journal;
  journal.Begin(TTableJournal::PathFor(path), {&file, nullptr, nullptr});
  fill('k');
  // The writer stops here (killed): the next opener finds the journal and puts the pages back.
  EXPECT_TRUE(std::filesystem::exists(folder / "A\xC3\xB1o.JNL"));
  EXPECT_TRUE(TTableJournal::Exists(TTableJournal::PathFor(path)));
  EXPECT_TRUE(TTableJournal::Recover(TTableJournal::PathFor(path)));
  EXPECT_TRUE(test::ReadText(onDisk) == before) << "the pages were not put back";
  EXPECT_FALSE(TTableJournal::Exists(TTableJournal::PathFor(path)));
  journal.End();
  file.CloseHandle(id);
}

}  // namespace
}  // namespace engine
