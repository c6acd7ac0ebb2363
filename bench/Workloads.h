// The data of the benchmark workloads, byte for byte: the SplitMix64 generator and the rows of
// table t (seed 20261212), drawn in id order, each row's draws in the workloads' order.
#pragma once

#include <cstdint>
#include <cstdio>

namespace bench {

struct SplitMix64 {
  explicit SplitMix64(std::uint64_t seed) : s(seed) {}
  std::uint64_t Next() {
    s += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // In [0, n); the modulo bias is part of the definition.
  std::uint64_t Uniform(std::uint64_t n) { return Next() % n; }
  std::uint64_t s;
};

inline constexpr std::int32_t kTableRows = 1000000;
inline constexpr std::uint64_t kTableSeed = 20261212;

struct TableRow {
  std::int64_t id;
  std::int64_t k;
  char name[21];  // 8 to 20 lowercase letters, zero-terminated
  double amount;  // whole cents, 0.00 to 1000.00
  char d[11];     // "yyyy-mm-dd"
};

// The rows of table t, in id order from 1.
class TableRows {
 public:
  TableRow Next() {
    TableRow row{};
    row.id = next_id_++;
    row.k = static_cast<std::int64_t>(random_.Uniform(1000000));
    const int length = 8 + static_cast<int>(random_.Uniform(13));
    for (int i = 0; i < length; ++i) row.name[i] = static_cast<char>('a' + random_.Uniform(26));
    row.amount = static_cast<double>(random_.Uniform(100001)) / 100.0;
    const int year = 2000 + static_cast<int>(random_.Uniform(26));
    const int month = 1 + static_cast<int>(random_.Uniform(12));
    const int day = 1 + static_cast<int>(random_.Uniform(28));
    std::snprintf(row.d, sizeof row.d, "%04d-%02d-%02d", year, month, day);
    return row;
  }

 private:
  SplitMix64 random_{kTableSeed};
  std::int64_t next_id_ = 1;
};

}  // namespace bench
