// An in-memory file against a plain string of its bytes: random writes (inside the file, across
// the edges of its blocks, past its end leaving a gap) and cuts (shorter, and longer than the
// file), each at an offset or after a seek, reads of any stretch (after a seek, or at an offset)
// and a second handle on the same file, from an empty file through the growth of its first block
// (4 KB doubled to 64 KB) to many 64 KB blocks. Every read must give the model's bytes, a gap and
// what a cut took away reading as zeros.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "engine/base/MemoryFile.h"

namespace engine {
namespace {

TEST(MemoryFileModelTest, RandomWritesCutsAndReadsMatchTheModel) {
  for (const std::int64_t reach : {std::int64_t{20'000}, std::int64_t{70'000},
                                   std::int64_t{600'000}}) {
    SCOPED_TRACE("reach " + std::to_string(reach));
    TMemoryFile file("Memory/Model.DAT", false, false);
    const std::int32_t id = file.CreateFile();
    const std::int32_t other = file.OpenFile();
    ASSERT_GT(other, 0);
    std::string model;
    std::mt19937 random(static_cast<std::uint32_t>(reach));
    const auto pick = [&](std::int64_t n) {
      return static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(n));
    };
    // Offsets near the block edges come often.
    const auto offset = [&]() -> std::int64_t {
      if (pick(3) == 0) {
        static const std::int64_t edges[] = {4096, 8192, 16384, 32768, 65536, 131072, 196608};
        const std::int64_t edge = edges[pick(7)];
        return std::max<std::int64_t>(0, std::min(reach, edge + pick(9) - 4));
      }
      return pick(reach);
    };
    for (int step = 0; step < 400; ++step) {
      const int what = static_cast<int>(pick(10));
      const std::int64_t at = offset();
      SCOPED_TRACE("step " + std::to_string(step) + " at " + std::to_string(at));
      if (what < 5) {
        const auto count = static_cast<std::uint32_t>(1 + pick(std::min<std::int64_t>(reach, 80'000)));
        std::string bytes(count, '\0');
        for (char& c : bytes) c = static_cast<char>('a' + pick(26));
        // A write at an offset, or a seek and a write: either leaves the position past it.
        if (step % 2 == 0) {
          ASSERT_EQ(file.WriteAt(id, static_cast<std::uint64_t>(at), bytes.data(), count), count);
        } else {
          ASSERT_EQ(file.Seek(id, 0, at), at);
          ASSERT_EQ(file.Write(id, bytes.data(), count), count);
        }
        ASSERT_EQ(file.Seek(id, 1, 0), at + count);
        if (static_cast<std::int64_t>(model.size()) < at + count) model.resize(at + count, '\0');
        model.replace(static_cast<std::size_t>(at), count, bytes);
      } else if (what < 6) {
        // A cut, shorter or longer than the file.
        if (step % 2 == 0) {
          ASSERT_EQ(file.WriteAt(id, static_cast<std::uint64_t>(at), nullptr, 0), 0);
        } else {
          ASSERT_EQ(file.Seek(id, 0, at), at);
          ASSERT_EQ(file.Write(id, nullptr, 0), 0);
        }
        model.resize(static_cast<std::size_t>(at), '\0');
      } else {
        const auto count = static_cast<std::uint32_t>(1 + pick(100'000));
        const std::int32_t reader = what < 8 ? id : other;
        // A read at an offset, or a seek and a read: either leaves the position past the
        // bytes read.
        const bool positional = what % 2 == 1;
        if (!positional) {
          ASSERT_EQ(file.Seek(reader, 0, at), at);
        }
        std::string back(count, '?');
        const std::int64_t got = positional
                                     ? file.ReadAt(reader, static_cast<std::uint64_t>(at),
                                                   back.data(), count)
                                     : file.Read(reader, back.data(), count);
        const std::int64_t expected = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(model.size()) - at, 0, count);
        ASSERT_EQ(got, expected);
        ASSERT_EQ(file.Seek(reader, 1, 0), at + got);
        back.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
        ASSERT_EQ(back, model.substr(static_cast<std::size_t>(std::min<std::int64_t>(
                                         at, static_cast<std::int64_t>(model.size()))),
                                     back.size()));
      }
      ASSERT_EQ(file.GetSize(), static_cast<std::int64_t>(model.size()));
      ASSERT_GE(static_cast<std::int64_t>(file.Capacity()), file.GetSize());
    }
    // The whole file at once.
    std::string all(model.size(), '?');
    ASSERT_EQ(file.Seek(other, 0, 0), 0);
    ASSERT_EQ(file.Read(other, all.data(), static_cast<std::uint32_t>(all.size())),
              static_cast<std::int64_t>(model.size()));
    EXPECT_EQ(all, model);
    // An opener the file does not know reads nothing; past offset 0 its seek fails too.
    char byte = '?';
    EXPECT_EQ(file.ReadAt(other + 1, 0, &byte, 1), 0);
    EXPECT_EQ(file.ReadAt(other + 1, 5, &byte, 1), -1);
    EXPECT_EQ(byte, '?');
    // Its writes write nothing, as its seek and write would: 0, and a failed cut past offset 0.
    EXPECT_EQ(file.WriteAt(other + 1, 0, &byte, 1), 0);
    EXPECT_EQ(file.WriteAt(other + 1, 5, &byte, 1), 0);
    EXPECT_EQ(file.WriteAt(other + 1, 5, nullptr, 0), -1);
    EXPECT_EQ(file.GetSize(), static_cast<std::int64_t>(model.size()));
  }
}

}  // namespace
}  // namespace engine
