// The position of a disk file, which the file object keeps itself over positional OS calls,
// against a model: every opener of one object shares one position, a second object on the same
// file has its own, and both see the same bytes. Seeks from each origin (also refused ones),
// reads (short at the end, none past it), writes (past the end leaving zeros), cuts, size
// queries, positional reads and writes, faults, and a close and open again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>

#include "engine/base/OsError.h"
#include "engine/base/OsLayer.h"
#include "engine/base/PhysicalFile.h"
#include "tests/base/FileTestSupport.h"

namespace engine {
namespace {

using test::ReadText;
using test::ScratchFolder;

class FilePositionTest : public ::testing::Test {
 protected:
  void TearDown() override { OSClearFaults(); }

  ScratchFolder dir;
};

TEST_F(FilePositionTest, MixedTransfersThroughOneObjectAndTwoMatchTheModel) {
  const std::string path = dir / "Model.DAT";
  {
    TPhysicalFile creator(path, false, false);
    const std::int32_t id = creator.CreateFile();
    ASSERT_GT(id, 0);
    creator.CloseHandle(id);
  }
  TPhysicalFile a(path, false, false);
  TPhysicalFile b(path, false, false);
  const std::int32_t a1 = a.OpenFile();
  const std::int32_t a2 = a.OpenFile();
  const std::int32_t b1 = b.OpenFile();
  ASSERT_GT(a1, 0);
  ASSERT_GT(a2, 0);
  ASSERT_GT(b1, 0);

  // The openers: two of object a (one shared position) and one of object b.
  struct TUser {
    TPhysicalFile* File;
    std::int32_t Id;
    std::int64_t* Position;
  };
  std::int64_t positionA = 0;
  std::int64_t positionB = 0;
  const TUser users[] = {{&a, a1, &positionA}, {&a, a2, &positionA}, {&b, b1, &positionB}};
  std::string model;
  std::mt19937 random(20261214);
  const auto pick = [&](std::int64_t n) {
    return static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(n));
  };
  const auto bytesOf = [&](std::uint32_t count) {
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>('A' + pick(26));
    return bytes;
  };
  const auto write = [&](std::int64_t at, const std::string& bytes) {
    if (static_cast<std::int64_t>(model.size()) < at + static_cast<std::int64_t>(bytes.size())) {
      model.resize(static_cast<std::size_t>(at) + bytes.size(), '\0');
    }
    model.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
  };
  const std::int64_t reach = 70'000;
  for (int step = 0; step < 1500; ++step) {
    const TUser& user = users[pick(3)];
    TPhysicalFile& file = *user.File;
    std::int64_t& position = *user.Position;
    const auto size = static_cast<std::int64_t>(model.size());
    const int what = static_cast<int>(pick(9));
    SCOPED_TRACE("step " + std::to_string(step) + " kind " + std::to_string(what) + " opener " +
                 std::to_string(user.Id) + " position " + std::to_string(position));
    std::lock_guard guard(file);
    switch (what) {
      case 0: {  // a seek from any origin, some before the start (refused, nothing moves)
        const int origin = static_cast<int>(pick(3));
        const std::int64_t base = origin == 0 ? 0 : origin == 1 ? position : size;
        const std::int64_t offset = pick(reach) - (origin == 0 ? 100 : base / 2 + 100);
        const std::int64_t target = base + offset;
        if (target < 0) {
          ASSERT_EQ(file.Seek(user.Id, origin, offset), -1);
          EXPECT_EQ(GetOSError(), EINVAL);
        } else {
          ASSERT_EQ(file.Seek(user.Id, origin, offset), target);
          position = target;
        }
        break;
      }
      case 1: {  // a read at the position: short at the end, nothing past it
        const auto count = static_cast<std::uint32_t>(1 + pick(10'000));
        std::string back(count, '?');
        const std::int64_t expected =
            std::clamp<std::int64_t>(size - position, 0, static_cast<std::int64_t>(count));
        ASSERT_EQ(file.Read(user.Id, back.data(), count), expected);
        if (expected > 0) {
          ASSERT_EQ(back.substr(0, static_cast<std::size_t>(expected)),
                    model.substr(static_cast<std::size_t>(position),
                                 static_cast<std::size_t>(expected)));
        }
        position += expected;
        break;
      }
      case 2:
      case 3: {  // a write at the position, past the end too
        const std::string bytes = bytesOf(static_cast<std::uint32_t>(1 + pick(10'000)));
        const auto count = static_cast<std::uint32_t>(bytes.size());
        ASSERT_EQ(file.Write(user.Id, bytes.data(), count), count);
        write(position, bytes);
        position += count;
        break;
      }
      case 4:  // a cut at the position, which stays
        ASSERT_EQ(file.Write(user.Id, nullptr, 0), 0);
        model.resize(static_cast<std::size_t>(position), '\0');
        break;
      case 5:  // the size, the position kept
        ASSERT_EQ(file.GetSize(), size);
        break;
      case 6: {  // a read at an offset: the position stays
        const std::int64_t at = pick(reach);
        const auto count = static_cast<std::uint32_t>(1 + pick(10'000));
        std::string back(count, '?');
        const std::int64_t expected =
            std::clamp<std::int64_t>(size - at, 0, static_cast<std::int64_t>(count));
        ASSERT_EQ(file.ReadAt(user.Id, static_cast<std::uint64_t>(at), back.data(), count),
                  expected);
        if (expected > 0) {
          ASSERT_EQ(back.substr(0, static_cast<std::size_t>(expected)),
                    model.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(expected)));
        }
        break;
      }
      case 7: {  // a write at an offset: the position ends after it
        const std::int64_t at = pick(reach);
        const std::string bytes = bytesOf(static_cast<std::uint32_t>(1 + pick(10'000)));
        const auto count = static_cast<std::uint32_t>(bytes.size());
        ASSERT_EQ(file.WriteAt(user.Id, static_cast<std::uint64_t>(at), bytes.data(), count),
                  count);
        write(at, bytes);
        position = at + count;
        break;
      }
      default: {  // a cut at an offset: the position ends there
        const std::int64_t at = pick(reach);
        ASSERT_EQ(file.WriteAt(user.Id, static_cast<std::uint64_t>(at), nullptr, 0), 0);
        model.resize(static_cast<std::size_t>(at), '\0');
        position = at;
        break;
      }
    }
    // Both positions are where the model has them, and the disk holds the model's bytes.
    ASSERT_EQ(a.Seek(a1, 1, 0), positionA);
    ASSERT_EQ(a.Seek(a2, 1, 0), positionA);
    ASSERT_EQ(b.Seek(b1, 1, 0), positionB);
    if (step % 50 == 0) {
      ASSERT_EQ(ReadText(path), model);
    }
  }
  ASSERT_EQ(ReadText(path), model);

  // Failures leave the position where it was.
  ASSERT_EQ(a.Seek(a1, 0, 10), 10);
  char buffer[4];
  EXPECT_EQ(a.Seek(a1, 3, 0), -1);
  EXPECT_EQ(GetOSError(), EINVAL);
  OSInjectFault(OSFaultPoint::Read, EIO);
  EXPECT_EQ(a.Read(a1, buffer, sizeof buffer), -1);
  EXPECT_EQ(a.Seek(a1, 1, 0), 10);
  OSInjectFault(OSFaultPoint::Write, EIO);
  EXPECT_EQ(a.Write(a1, "wxyz", 4), -1);
  EXPECT_EQ(a.Seek(a1, 1, 0), 10);
  EXPECT_EQ(a.Seek(a1, 1, -11), -1);
  EXPECT_EQ(a.Seek(a1, 1, 0), 10);
  EXPECT_EQ(a.Seek(a1, 2, -static_cast<std::int64_t>(model.size()) - 1), -1);
  EXPECT_EQ(a.Seek(a1, 1, 0), 10);

  // The last opener takes the position with the OS file: the next open starts at 0.
  a.CloseHandle(a1);
  EXPECT_EQ(a.Seek(a2, 1, 0), 10) << "an opener left keeps the shared position";
  a.CloseHandle(a2);
  EXPECT_EQ(a.Seek(a2, 0, 0), -1) << "no OS file, no position";
  EXPECT_EQ(OSErrorToEngineError(), 11014);
  EXPECT_EQ(a.Read(a2, buffer, sizeof buffer), -1);
  EXPECT_EQ(a.Write(a2, nullptr, 0), -1);
  const std::int32_t again = a.OpenFile();
  ASSERT_GT(again, 0);
  EXPECT_EQ(a.Seek(again, 1, 0), 0);
  EXPECT_EQ(a.Read(again, buffer, sizeof buffer), std::min<std::int64_t>(4, model.size()));
  EXPECT_EQ(b.Seek(b1, 1, 0), positionB) << "the other object's position is its own";
  a.CloseHandle(again);
  b.CloseHandle(b1);
}

}  // namespace
}  // namespace engine
