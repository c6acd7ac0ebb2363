/*
 * Pins down what a data session shows its callers: defaults and setters, the progress interval
 * derived from the step count, the life of its private directory, path clean-up and the password
 * list. The fixture points TMPDIR at a new scratch directory before a case creates its sessions,
 * so the private directories they make land there and can be inspected on disk. Teardown puts the
 * environment and current directory back before deleting the scratch tree.
 */
#include "engine/storage/DataSession.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/EngineError.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// An empty result means getcwd failed, for instance because the path and its terminator need more
// than 4096 bytes.
std::string CurrentDir() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// Runs each case with TMPDIR pointing at a scratch directory of its own, and restores TMPDIR
// and the current directory afterwards.
class DataSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string at once, because the later setenv may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv("TMPDIR")) old_tmpdir_ = old;
    old_cwd_ = CurrentDir();
    // temp_directory_path reads TMPDIR itself, so this must come before setenv. mkdtemp overwrites
    // the X's in place, which is why it gets the string's own buffer.
    std::string pattern = (fs::temp_directory_path() / "session-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    setenv("TMPDIR", scratch_.c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir_) {
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    // Leaves the scratch directory before it is deleted, since a case may have made it current. If
    // chdir fails, the assertion returns early and the tree stays on disk.
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
    fs::remove_all(scratch_);
  }

  // Empty when TMPDIR was not set at all, which teardown must tell apart from a variable set to
  // empty text.
  std::optional<std::string> old_tmpdir_;
  std::string old_cwd_;
  std::string scratch_;
};

TEST_F(DataSessionTest, Defaults) {
  TDataSession session(true);
  EXPECT_TRUE(session.TrackObjects);
  EXPECT_FALSE(TDataSession(false).TrackObjects);
  EXPECT_FALSE(session.Remote);
  EXPECT_EQ(session.WorkingDir(), CurrentDir() + "/");
  EXPECT_EQ(session.ProgressSteps(), 20);
  // Follows from the 20 default steps: 100 / 20 = 5.
  EXPECT_EQ(session.GetProgressInterval(), 5);
  EXPECT_FALSE(session.ForceBufferFlush());
  EXPECT_FALSE(session.StrictChangeDetection());
  EXPECT_EQ(session.LockRetryCount(), 15);
  EXPECT_EQ(session.LockWaitTime(), 100);
  EXPECT_EQ(session.LockProtocol(), 0);
  EXPECT_TRUE(session.Passwords().empty());
  EXPECT_EQ(session.RecordBufferBytes, 16384);
  EXPECT_EQ(session.RecordBufferCount, 8192);
  EXPECT_EQ(session.IndexBufferBytes, 16384);
  EXPECT_EQ(session.BlobBufferBytes, 32768);
  EXPECT_EQ(session.BlobBufferCount, 8192);
}

TEST_F(DataSessionTest, SettersStoreTheirValues) {
  TDataSession session(false);
  session.SetProgressSteps(3);
  session.SetForceBufferFlush(true);
  session.SetStrictChangeDetection(true);
  session.SetLockRetryCount(2);
  session.SetLockWaitTime(250);
  session.SetLockProtocol(1);
  EXPECT_EQ(session.ProgressSteps(), 3);
  EXPECT_TRUE(session.ForceBufferFlush());
  EXPECT_TRUE(session.StrictChangeDetection());
  EXPECT_EQ(session.LockRetryCount(), 2);
  EXPECT_EQ(session.LockWaitTime(), 250);
  EXPECT_EQ(session.LockProtocol(), 1);
}

TEST_F(DataSessionTest, ProgressInterval) {
  // The interval is 100 divided by the steps, fraction dropped: 3 steps give 33 and 200 give 0.
  // Zero steps must give 100 instead of dividing by zero.
  const std::pair<std::uint16_t, std::int32_t> cases[] = {{3, 33},  {0, 100}, {200, 0},
                                                          {1, 100}, {100, 1}, {20, 5}};
  TDataSession session(false);
  for (const auto& [steps, interval] : cases) {
    session.SetProgressSteps(steps);
    EXPECT_EQ(session.GetProgressInterval(), interval) << steps;
  }
}

TEST_F(DataSessionTest, DefaultPrivateDirIsAFreshDirectoryOnlyTheUserCanEnter) {
  auto first = std::make_unique<TDataSession>(false);
  auto second = std::make_unique<TDataSession>(false);
  const std::string dir = first->GetPrivateDir();
  // rfind limited to position 0 is a prefix test: 0 means the path starts with this text.
  EXPECT_EQ(dir.rfind(scratch_ + "/quento-", 0), 0u) << dir;
  EXPECT_EQ(dir.back(), '/');
  EXPECT_NE(second->GetPrivateDir(), dir);

  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask drops the file type bits, leaving only the permissions to compare.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_empty(dir));

  // Freed empty, the directory goes; with a file left in it, it stays.
  first.reset();
  EXPECT_FALSE(fs::exists(dir));
  // Taken as a copy, because the path is still needed after the session is gone.
  const std::string kept = second->GetPrivateDir();
  std::ofstream(kept + "left.TMP") << "x";
  second.reset();
  EXPECT_TRUE(fs::exists(kept + "left.TMP"));
}

TEST_F(DataSessionTest, PrivateDirIsRemovedEvenAfterBeingChanged) {
  auto session = std::make_unique<TDataSession>(false);
  const std::string made = session->GetPrivateDir();
  session->SetPrivateDir(scratch_);
  EXPECT_EQ(session->GetPrivateDir(), scratch_ + "/");
  session.reset();
  EXPECT_FALSE(fs::exists(made));
  // The directory the session made lay inside this one, which is now empty. Removing the current
  // private directory instead of the created one would therefore succeed, and show here.
  EXPECT_TRUE(fs::exists(scratch_));
}

TEST_F(DataSessionTest, SetPrivateDirNormalisesTheText) {
  struct Case {
    const char* given;
    const char* stored;
  };
  // Outer blanks go, backslashes become slashes, and a final slash is added only where none is
  // present. A leading double slash survives, so share paths keep their form.
  const Case cases[] = {
      {"/data/tmp", "/data/tmp/"},
      {"  /data/tmp/ \t", "/data/tmp/"},
      {"\\\\server\\share\\tmp", "//server/share/tmp/"},
      {"relative\\dir\\", "relative/dir/"},
  };
  TDataSession session(false);
  for (const Case& c : cases) {
    session.SetPrivateDir(c.given);
    EXPECT_EQ(session.GetPrivateDir(), c.stored) << c.given;
  }
  session.SetPrivateDir("");
  EXPECT_EQ(session.GetPrivateDir(), session.WorkingDir());
  // Blanks alone trim down to nothing, so they count as the empty path and select the working
  // directory.
  session.SetPrivateDir("   ");
  EXPECT_EQ(session.GetPrivateDir(), session.WorkingDir());
}

TEST_F(DataSessionTest, WorkingDirIsTakenOnceAtCreation) {
  ASSERT_EQ(chdir(scratch_.c_str()), 0);
  // Asked of the system instead of built from scratch_, whose text can differ from getcwd's answer
  // when a symbolic link is on the path.
  const std::string here = CurrentDir() + "/";
  TDataSession session(false);
  EXPECT_EQ(session.WorkingDir(), here);
  // Moves the process elsewhere, so a session that looked up the directory again would answer "/".
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(session.WorkingDir(), here);
  session.SetPrivateDir("");
  EXPECT_EQ(session.GetPrivateDir(), here);
}

TEST_F(DataSessionTest, PasswordRules) {
  TDataSession session(false);
  session.AddPassword("");
  EXPECT_TRUE(session.Passwords().empty());

  session.AddPassword("Secreto");
  session.AddPassword("Secreto");
  session.AddPassword("secreto");
  session.AddPassword("1234567890");
  // The repeated password is stored once, the one differing only in case is a separate entry, and
  // the order of adding is kept.
  EXPECT_EQ(session.Passwords(), (std::vector<std::string>{"Secreto", "secreto", "1234567890"}));
  EXPECT_TRUE(session.PasswordExists("Secreto"));
  EXPECT_TRUE(session.PasswordExists("secreto"));
  EXPECT_FALSE(session.PasswordExists("SECRETO"));
  EXPECT_FALSE(session.PasswordExists(""));

  session.RemovePassword("SECRETO");  // absent: nothing
  EXPECT_EQ(session.Passwords().size(), 3u);
  session.RemovePassword("Secreto");
  EXPECT_EQ(session.Passwords(), (std::vector<std::string>{"secreto", "1234567890"}));
  EXPECT_FALSE(session.PasswordExists("Secreto"));

  session.RemoveAllPasswords();
  EXPECT_TRUE(session.Passwords().empty());
  EXPECT_FALSE(session.PasswordExists("secreto"));
}

TEST_F(DataSessionTest, PasswordsAreCutAt255Characters) {
  TDataSession session(false);
  const std::string long_password(300, 'k');
  session.AddPassword(long_password);
  ASSERT_EQ(session.Passwords().size(), 1u);
  EXPECT_EQ(session.Passwords()[0].size(), 255u);
  // The lookup has to cut its argument too: 300 characters become the 255 that were stored.
  EXPECT_TRUE(session.PasswordExists(long_password));
  EXPECT_TRUE(session.PasswordExists(std::string(255, 'k')));
  session.AddPassword(std::string(256, 'k'));  // the same once cut
  EXPECT_EQ(session.Passwords().size(), 1u);
  // Removal follows the same cut, otherwise the full text would match no entry.
  session.RemovePassword(long_password);
  EXPECT_TRUE(session.Passwords().empty());
}

}  // namespace
}  // namespace engine
