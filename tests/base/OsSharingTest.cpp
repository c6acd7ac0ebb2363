// Sharing between real processes: each child opens its own files after the fork.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/EngineError.h"
#include "engine/base/FileHandler.h"
#include "engine/base/FileList.h"
#include "engine/base/OsError.h"
#include "engine/base/OsLayer.h"
#include "tests/base/FileTestSupport.h"

namespace engine {
namespace {

using test::ChildProcess;
using test::ReadText;
using test::ScratchFolder;
using test::WriteText;

// Fixture for tests that set this process against forked children. Parent and child take turns by
// sending single bytes: a result goes up as '1' or '0', and any byte sent down lets the child go
// on.
class OsSharingTest : public ::testing::Test {
 protected:
  // The text is compared again after refused operations, which shows that a refusal left the
  // content as it was.
  void SetUp() override { WriteText(file, "contenido"); }
  // Injected faults and the file list outlive a single test object, so both are reset here and the
  // next test starts clean.
  void TearDown() override {
    OSClearFaults();
    FreeFileList();
  }

  // A child that opens the file with Mode, reports whether that worked, and holds it until the
  // parent sends a byte.
  std::unique_ptr<ChildProcess> HoldOpen(std::uint8_t mode) {
    // The child never closes its handle. The open lasts until the child process ends, so a caller
    // that needs the file free must send the byte and then call Wait.
    auto child = std::make_unique<ChildProcess>([this, mode](ChildProcess& parent) {
      const OSHandle h = OSOpenFile(file, mode, false);
      parent.SendResult(h != kInvalidOSHandle);
      parent.Receive();
      return 0;
    });
    // Waiting for the child's answer makes sure its open has happened before the caller tries its
    // own. EXPECT is used because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(child->Receive(), '1') << "the child could not open the file";
    return child;
  }

  // The folder must stay declared before the path, since members are initialised in declaration
  // order and the path is built from it.
  ScratchFolder dir;
  const std::string file = dir / "Compartido.dat";
};

TEST_F(OsSharingTest, ByteRangeLockRefusedToAnotherProcessUntilReleased) {
  const OSHandle mine = OSOpenFile(file, kModeReadWriteShared, false);
  ASSERT_NE(mine, kInvalidOSHandle);
  // The region runs from 0xF4143DFD to 0xF4143E0C, far past the nine bytes of the file: a lock
  // needs no data beneath it. The child's 0xF4143E00 falls inside, and 0xF4143E0D is the first
  // byte after.
  ASSERT_TRUE(OSLockFile(mine, 0xF4143DFD, 16));
  ChildProcess child([this](ChildProcess& parent) {
    const OSHandle h = OSOpenFile(file, kModeReadWriteShared, false);
    if (h == kInvalidOSHandle) return 1;
    parent.SendResult(OSLockFile(h, 0xF4143E00, 1));
    // The error call takes no handle, so it has to be asked here, before the next lock attempt can
    // change the last error.
    parent.SendResult(OSErrorToEngineError() == 11013);
    parent.SendResult(OSLockFile(h, 0xF4143E0D, 1));  // just after the parent's region
    // The child pauses here so that its second try at the same byte comes after the parent's
    // unlock.
    parent.Receive();
    parent.SendResult(OSLockFile(h, 0xF4143E00, 1));
    return 0;
  });
  EXPECT_EQ(child.Receive(), '0') << "a region held by the parent was granted";
  EXPECT_EQ(child.Receive(), '1') << "a refused lock maps to 11013";
  EXPECT_EQ(child.Receive(), '1');
  ASSERT_TRUE(OSUnlockFile(mine, 0xF4143DFD, 16));
  child.Send('u');
  EXPECT_EQ(child.Receive(), '1') << "the released region was refused";
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_TRUE(OSCloseFile(mine));
}

// A lock test sees the regions another process holds (and this handle's own) without taking
// anything, and the region of a killed process is free at once.
TEST_F(OsSharingTest, LockTestSeesHeldRegionsAndTakesNothing) {
  const OSHandle mine = OSOpenFile(file, kModeReadWriteShared, false);
  ASSERT_NE(mine, kInvalidOSHandle);
  // Offsets from 2^60 up lie far beyond any data, yet adding the 2^50 length tested below still
  // stays under 2^63, the limit of a signed 64-bit offset.
  const std::uint64_t far = std::uint64_t{1} << 60;
  ChildProcess child([this, far](ChildProcess& parent) {
    const OSHandle h = OSOpenFile(file, kModeReadWriteShared, false);
    if (h == kInvalidOSHandle) return 1;
    parent.SendResult(OSLockFile(h, far + 100, 1));
    // Keeps the child's byte at far + 100 locked while the parent runs its tests.
    parent.Receive();
    // The parent's tests took nothing: the bytes it tested are free to this process.
    parent.SendResult(OSLockFile(h, far + 101, 1) && OSLockFile(h, far, 1));
    parent.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), '1');
  // The range covers far to far + 999 and so includes the child's byte. The next checks narrow it
  // down: the byte alone is refused, while the 100 bytes before it and the long range after it are
  // free.
  EXPECT_FALSE(OSLockFree(mine, far, 1000));
  EXPECT_EQ(OSErrorToEngineError(), 11013);
  EXPECT_FALSE(OSLockFree(mine, far + 100, 1));
  EXPECT_TRUE(OSLockFree(mine, far, 100));
  EXPECT_TRUE(OSLockFree(mine, far + 101, std::uint64_t{1} << 50));
  ASSERT_TRUE(OSLockFile(mine, far + 5000, 1));
  // The range far + 4000 to far + 5999 contains the byte locked through this same handle at far +
  // 5000.
  EXPECT_FALSE(OSLockFree(mine, far + 4000, 2000)) << "this handle's own region";
  child.Send('t');
  EXPECT_EQ(child.Receive(), '1') << "a lock test took a byte";
  child.Kill();
  // The locks are sure to be gone only once the killed process has ended, so the wait must come
  // before the next test. That test stops at far + 999 and leaves out this handle's own byte at
  // far + 5000.
  child.Wait();
  EXPECT_TRUE(OSLockFree(mine, far, 1000)) << "a killed process's regions stayed";
  // A test of zero bytes answers false, even though nothing is locked at offset 0.
  EXPECT_FALSE(OSLockFree(mine, 0, 0));
  EXPECT_TRUE(OSUnlockFile(mine, far + 5000, 1));
  EXPECT_TRUE(OSCloseFile(mine));
}

// A held region cut back to two ranges: another process gets the released bytes at once and the
// kept ones only after their own unlock.
TEST_F(OsSharingTest, RegionCutBackFreesOnlyTheBytesNotKept) {
  const OSHandle mine = OSOpenFile(file, kModeReadWriteShared, false);
  ASSERT_NE(mine, kInvalidOSHandle);
  ASSERT_TRUE(OSLockFile(mine, 0xFFFFFE00, 0x100));
  // Out of 0xFFFFFE00 to 0xFFFFFEFF, what stays locked is the byte 0xFFFFFE10 and the four bytes
  // 0xFFFFFEF0 to 0xFFFFFEF3.
  ASSERT_TRUE(OSShrinkLock(mine, 0xFFFFFE00, 0x100, {{0xFFFFFE10, 1}, {0xFFFFFEF0, 4}}));
  ChildProcess child([this](ChildProcess& parent) {
    const OSHandle h = OSOpenFile(file, kModeReadWriteShared, false);
    if (h == kInvalidOSHandle) return 1;
    // These are the two ends of the old region and the bytes directly beside the kept ranges,
    // where a cut wrong by one byte would show.
    for (const std::uint64_t offset :
         {0xFFFFFE00, 0xFFFFFE0F, 0xFFFFFE11, 0xFFFFFEF4, 0xFFFFFEFF}) {
      parent.SendResult(OSLockFile(h, offset, 1));
    }
    for (const std::uint64_t offset : {0xFFFFFE10, 0xFFFFFEF0, 0xFFFFFEF3}) {
      // The result is negated so that '1' means "as expected" for all eight checks, five granted
      // and three refused, and the parent can read them in one loop.
      parent.SendResult(!OSLockFile(h, offset, 1));
    }
    parent.Receive();
    parent.SendResult(OSLockFile(h, 0xFFFFFE10, 1));
    parent.SendResult(!OSLockFile(h, 0xFFFFFEF0, 1));
    return 0;
  });
  for (int i = 0; i < 8; ++i) EXPECT_EQ(child.Receive(), '1') << "check " << i;
  ASSERT_TRUE(OSUnlockFile(mine, 0xFFFFFE10, 1));
  child.Send('u');
  EXPECT_EQ(child.Receive(), '1') << "a kept byte stayed locked after its unlock";
  EXPECT_EQ(child.Receive(), '1') << "the other kept range was released with it";
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_TRUE(OSCloseFile(mine));
}

TEST_F(OsSharingTest, ReadOnlyOpenStillLocksExclusively) {
  const OSHandle mine = OSOpenFile(file, kModeReadShared, false);
  ASSERT_NE(mine, kInvalidOSHandle);
  // Both processes open for reading only. Two shared locks on one byte could coexist, so the
  // child's refusal shows that the lock is exclusive.
  ASSERT_TRUE(OSLockFile(mine, 0xFFFEFFFF, 1));
  ChildProcess child([this](ChildProcess& parent) {
    const OSHandle h = OSOpenFile(file, kModeReadShared, false);
    parent.SendResult(h != kInvalidOSHandle && OSLockFile(h, 0xFFFEFFFF, 1));
    return 0;
  });
  EXPECT_EQ(child.Receive(), '0');
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_TRUE(OSCloseFile(mine));
}

// In each row a child holds the file in the first mode while this process asks for the second. The
// same request is repeated once the child has ended and must then succeed, so a refusal came from
// the child's open alone.
TEST_F(OsSharingTest, ShareModesBetweenProcesses) {
  const struct {
    std::uint8_t held;
    std::uint8_t asked;
    bool granted;
  } cases[] = {
      {kModeReadWriteShared, kModeReadWriteShared, true},
      {kModeReadWriteShared, kModeReadShared, true},
      {kModeReadShared, kModeReadWriteShared, true},
      {kModeReadWriteShared, kModeReadWriteExclusive, false},
      {kModeReadWriteShared, kModeReadExclusive, false},
      {kModeReadShared, kModeReadWriteExclusive, false},
      {kModeReadWriteExclusive, kModeReadWriteShared, false},
      {kModeReadWriteExclusive, kModeReadShared, false},
      {kModeReadExclusive, kModeReadShared, false},
      {kModeReadExclusive, kModeReadExclusive, false},
      {0x22, kModeReadShared, true},        // read/write, deny write: readers are welcome
      {0x22, kModeReadWriteShared, false},  // ... writers are not
  };
  for (const auto& c : cases) {
    // The casts make the modes print as numbers; a std::uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << int(c.held) << " then " << int(c.asked));
    auto child = HoldOpen(c.held);
    const OSHandle h = OSOpenFile(file, c.asked, false);
    EXPECT_EQ(h != kInvalidOSHandle, c.granted);
    if (h != kInvalidOSHandle) {
      EXPECT_TRUE(OSCloseFile(h));
    } else {
      EXPECT_EQ(OSErrorToEngineError(), 11013);
    }
    child->Send('x');
    // The child's open ends with its process, so the second attempt below must not start before
    // this wait returns.
    EXPECT_EQ(child->Wait(), 0);
    const OSHandle after = OSOpenFile(file, c.asked, false);
    EXPECT_NE(after, kInvalidOSHandle) << "refused after the other process closed";
    EXPECT_TRUE(OSCloseFile(after));
  }
}

TEST_F(OsSharingTest, ExclusiveHandlerRefusedWhileAnotherProcessHasTheFile) {
  auto child = HoldOpen(kModeReadShared);
  TFileHandler handler;
  handler.FileName = file;
  handler.Exclusive = true;
  try {
    handler.Open();
    ADD_FAILURE() << "exclusive open granted";
  } catch (const EQUENTOEngineError& e) {
    EXPECT_EQ(e.ErrorCode, 11013);
    EXPECT_EQ(e.TableName, file);
  }
  // A refused open leaves the handler inactive but usable: the same object opens the file below
  // once the child has gone.
  EXPECT_FALSE(handler.Active);
  child->Send('x');
  EXPECT_EQ(child->Wait(), 0);
  handler.Open();
  EXPECT_TRUE(handler.Active);
  EXPECT_FALSE(handler.ReadOnly);
}

TEST_F(OsSharingTest, DeleteTruncateAndRenameRefusedWhileInUse) {
  WriteText(dir / "otro.dat", "otro");
  // Even this shared read/write mode, which lets other openers in, has to block operations on the
  // file as a whole.
  auto child = HoldOpen(kModeReadWriteShared);

  EXPECT_FALSE(OSDeleteFile(file));
  EXPECT_EQ(OSErrorToEngineError(), 11013);
  // Creating over an existing name would empty it, so the refusal must come before any truncation;
  // the text is checked below.
  EXPECT_EQ(OSCreateFile(file), kInvalidOSHandle) << "emptied a file in use";
  EXPECT_EQ(OSErrorToEngineError(), 11013);
  EXPECT_FALSE(OSRenameFile(file, dir / "nuevo.dat"));
  EXPECT_EQ(OSErrorToEngineError(), 11013);
  // Here the file in use is the target, not the source. Both texts are compared afterwards, since
  // a rename that went through would have replaced the held file.
  EXPECT_FALSE(OSRenameFile(dir / "otro.dat", file)) << "renamed over a file in use";
  EXPECT_EQ(ReadText(file), "contenido");
  EXPECT_EQ(ReadText(dir / "otro.dat"), "otro");

  // The same refusals through the file layer.
  TFileList& files = GetFileList();
  // The file layer returns the engine code negated instead of leaving it to be asked for, so 11013
  // comes back as -11013.
  EXPECT_EQ(files.DeleteFile(file, false), -11013);
  TAbstractFile* created = nullptr;
  EXPECT_EQ(files.CreateFile(file, false, false, created), -11013);
  EXPECT_EQ(created, nullptr);
  EXPECT_EQ(files.RenameFile(file, false, dir / "nuevo.dat"), -11013);
  EXPECT_EQ(ReadText(file), "contenido");

  child->Send('x');
  EXPECT_EQ(child->Wait(), 0);
  EXPECT_TRUE(OSRenameFile(file, dir / "nuevo.dat"));
  EXPECT_TRUE(OSDeleteFile(dir / "nuevo.dat"));
}

// A file held through a second handle stays held after its own handle closes: another process
// cannot open, delete or rename it, and only the hold moves it; let go, it is free.
TEST_F(OsSharingTest, AHoldKeepsAClosedFileExclusiveAndMovesIt) {
  const OSHandle mine = OSOpenFile(file, kModeReadWriteExclusive, false);
  ASSERT_NE(mine, kInvalidOSHandle);
  const OSHandle hold = OSHoldFile(mine);
  ASSERT_NE(hold, kInvalidOSHandle);
  EXPECT_TRUE(OSCloseFile(mine));
  // Each call forks a new process that has ended before the answer is returned, so one probe
  // cannot block the checks that follow it.
  const auto otherOpens = [](const std::string& name) {
    ChildProcess child([&](ChildProcess& parent) {
      const OSHandle h = OSOpenFile(name, kModeReadShared, false);
      parent.SendResult(h != kInvalidOSHandle);
      return 0;
    });
    const bool opened = child.Receive() == '1';
    EXPECT_EQ(child.Wait(), 0);
    return opened;
  };
  EXPECT_FALSE(otherOpens(file));
  // A plain rename is refused even in the process that owns the hold; the move has to go through
  // the hold handle itself.
  EXPECT_FALSE(OSRenameFile(file, dir / "nuevo.dat"));
  EXPECT_EQ(OSErrorToEngineError(), 11013);
  EXPECT_FALSE(OSDeleteFile(file));
  EXPECT_FALSE(OSRenameHeldFile(hold, dir / "otro.dat", dir / "nuevo.dat"))
      << "a hold moved a file it does not hold";
  EXPECT_TRUE(OSRenameHeldFile(hold, file, dir / "nuevo.dat"));
  EXPECT_FALSE(otherOpens(dir / "nuevo.dat"));
  EXPECT_TRUE(OSCloseFile(hold));
  EXPECT_TRUE(otherOpens(dir / "nuevo.dat"));
  EXPECT_EQ(ReadText(dir / "nuevo.dat"), "contenido");
  // A shared open holds nothing whole: its hold moves nothing.
  const OSHandle shared = OSOpenFile(dir / "nuevo.dat", kModeReadWriteShared, false);
  const OSHandle sharedHold = OSHoldFile(shared);
  EXPECT_FALSE(OSRenameHeldFile(sharedHold, dir / "nuevo.dat", file));
  EXPECT_TRUE(OSCloseFile(sharedHold));
  EXPECT_TRUE(OSCloseFile(shared));
}

// The lock file takes the read and write permissions of its folder whatever the umask, so that
// whoever may change the folder's tables may lock it; made by the administrator, it is the
// folder owner's.
TEST_F(OsSharingTest, ALockFileTakesItsFolderPermissions) {
  // A umask of 022 would strip the write bits of group and others from a normally created file, so
  // the 0666 and 0664 rows pass only if the mode is set in spite of it.
  const mode_t saved = umask(022);
  const struct {
    mode_t folder;
    // The expected mode is the folder's mode with the execute and sticky bits dropped: 0775 gives
    // 0664, and 01777 gives 0666.
    mode_t lock;
  } cases[] = {{0777, 0666}, {0775, 0664}, {0755, 0644}, {0700, 0600}, {01777, 0666}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const ScratchFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), c.folder), 0);
    // Giving a folder to another owner needs root, so ownership is checked only then; the
    // permissions are checked for any user.
    const bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown(folder.Path().c_str(), 65534, 65534), 0);
    }
    const OSHandle lock = OSOpenLockFile(folder / "~tables.LCK");
    ASSERT_NE(lock, kInvalidOSHandle);
    struct stat made;
    ASSERT_EQ(stat((folder / "~tables.LCK").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, c.lock);
    if (root) {
      EXPECT_EQ(made.st_uid, 65534u);
      EXPECT_EQ(made.st_gid, 65534u);
    }
    EXPECT_TRUE(OSCloseFile(lock));
  }
  umask(saved);
}

TEST_F(OsSharingTest, OpenersInThisProcessAlsoBlockDelete) {
  const OSHandle h = OSOpenFile(file, kModeReadShared, false);
  ASSERT_NE(h, kInvalidOSHandle);
  EXPECT_FALSE(OSDeleteFile(file));
  EXPECT_EQ(OSErrorToEngineError(), 11013);
  EXPECT_TRUE(OSCloseFile(h));
  EXPECT_TRUE(OSDeleteFile(file));
}

TEST_F(OsSharingTest, ReadOnlyMediaOpensWithoutLocks) {
  // The write probe fails with EROFS, as on a read-only file system.
  OSInjectFault(OSFaultPoint::WriteProbe, EROFS, -1);
  TFileHandler reader;
  reader.FileName = file;
  reader.Open();
  // Cleared before the fork below, so that the child's own open runs without the injected error.
  OSClearFaults();
  EXPECT_TRUE(reader.ReadOnly);
  EXPECT_TRUE(reader.ReadOnlyAttribute);
  EXPECT_TRUE(reader.LockRegion(true, 100, 10));
  // Byte 105 lies within the region 100 to 109 taken just above. This conflict is found inside the
  // process, while the child below can lock the very same bytes.
  EXPECT_FALSE(reader.LockRegion(true, 105, 1)) << "the process's own regions still conflict";

  ChildProcess child([this](ChildProcess& parent) {
    const OSHandle h = OSOpenFile(file, kModeReadWriteExclusive, false);
    parent.SendResult(h != kInvalidOSHandle);
    parent.SendResult(h != kInvalidOSHandle && OSLockFile(h, 100, 10));
    return 0;
  });
  EXPECT_EQ(child.Receive(), '1') << "the read-only opener holds share locks";
  EXPECT_EQ(child.Receive(), '1') << "the read-only opener holds a byte-range lock";
  EXPECT_EQ(child.Wait(), 0);

  char buffer[4];
  EXPECT_EQ(reader.ReadBuffer(buffer, 4, false), 4);
  EXPECT_THROW(reader.WriteBuffer("x", 1), EQUENTOEngineError);
}

}  // namespace
}  // namespace engine
