// Stored names of a cabinet: which may be extracted, and the folders they make.
#include "server/CabinetNames.h"

#include <gtest/gtest.h>

namespace server {
namespace {

using Parts = std::vector<std::string>;

// Both slashes separate folders, and an empty or "." part between two names is dropped, while
// "..." and "..x" are ordinary names.
TEST(CabinetNamesTest, SoundNamesSplitIntoFolders) {
  const struct {
    const char* name;
    Parts parts;
  } cases[] = {
      {"Proyectos.DAT", {"Proyectos.DAT"}},
      {"db\\Proyectos.DAT", {"db", "Proyectos.DAT"}},
      {"db/sub\\x.bin", {"db", "sub", "x.bin"}},
      {"db\\\\x", {"db", "x"}},
      {"db\\.\\x", {"db", "x"}},
      {"...\\..x", {"...", "..x"}},
      {"a b\\c", {"a b", "c"}},
  };
  for (const auto& c : cases) {
    const auto parts = SplitStoredName(c.name);
    // Must stop the test here, since the next line dereferences the result.
    ASSERT_TRUE(parts) << c.name;
    EXPECT_EQ(*parts, c.parts) << c.name;
  }
}

TEST(CabinetNamesTest, NamesThatWouldLeaveTheTargetAreRefused) {
  // Any ".." part is refused, not resolved: "a/../x" fails though it would stay inside. "." passes
  // mid-name but not last.
  const char* cases[] = {
      "",    "..",     "..\\x",      "a\\..\\..\\x", "a\\..",     "a/../x",
      "\\x", "/etc/x", "\\\\srv\\x", "C:\\x",        "C:x",       "x:stream",
      "a\\", "a/",     ".",          "a\\.",         "a\x01.dat", "tab\there",
  };
  for (const char* name : cases) EXPECT_FALSE(SplitStoredName(name)) << name;
}

TEST(CabinetNamesTest, StoredTextIsWindows1252UnlessMarkedUtf8) {
  // Byte 80 is the euro sign in Windows-1252, U+20AC, hence E2 82 AC.
  EXPECT_EQ(StoredNameText("a\xE9\x80.txt", false), "a\xC3\xA9\xE2\x82\xAC.txt");
  EXPECT_EQ(StoredNameText("a\xC3\xA9.txt", true), "a\xC3\xA9.txt");
  // In order: lead byte without continuation, overlong NUL, surrogate U+D800, U+110000 past the
  // last code point, truncated sequence.
  for (const char* bad : {"a\xE9.txt", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"})
    EXPECT_FALSE(StoredNameText(bad, true)) << bad;
}

}  // namespace
}  // namespace server
