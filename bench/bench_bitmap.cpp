// Record bitmaps against a plain loop over the same 64-bit words (the peer), on 200 million
// records: counting the set records, stepping to the last set record in one call, and stepping
// through a sparse set one record at a time. Prints each time ratio ours / peer at the end.
// Ours counts over its words as the peer does (CountBefore past the last record): Count()
// answers from the count the bitmap keeps once it has made it, which would time no counting.
//
// The peer loops are compiled for the same processors as the bitmap's (with and without the
// popcnt instruction, chosen at load time), so the ratios compare the code, not the compiler
// flags. The pairs run in five rounds, ours and the peer alternating; each time printed is the
// median of its rounds. Each run of ours checks its count or record against the peer loop's (a
// difference says CHECK FAILED, and the program exits with 1).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/base/RecordsBitmap.h"

#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define PEER_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#endif
#endif
#ifndef PEER_POPCOUNT_CLONES
#define PEER_POPCOUNT_CLONES
#endif

namespace {

using engine::TRecordsBitmap;

constexpr std::int32_t kRecords = 200'000'000;
constexpr std::size_t kWords = (kRecords + 63) / 64;

// The same records as 64-bit words for the peer and as a bitmap for us.
struct Data {
  std::vector<std::uint64_t> words;
  TRecordsBitmap bitmap;

  // One record in Every is set, at random (Every 2: about half).
  explicit Data(unsigned every) : words(kWords) {
    std::mt19937_64 rng(42);
    bitmap.SetSize(kRecords);
    std::uniform_int_distribution<unsigned> pick(0, every - 1);
    for (std::int32_t n = 1; n <= kRecords; ++n) {
      if (pick(rng) != 0) continue;
      const auto bit = static_cast<std::size_t>(n - 1);
      words[bit / 64] |= std::uint64_t{1} << (bit % 64);
      bitmap.SetBit(n);
    }
  }
};

const Data& Half() {
  static const Data data(2);
  return data;
}

const Data& Sparse() {
  static const Data data(1000);
  return data;
}

PEER_POPCOUNT_CLONES std::int64_t PeerCount(const std::uint64_t* words, std::size_t n) {
  std::int64_t count = 0;
  for (std::size_t w = 0; w < n; ++w) count += std::popcount(words[w]);
  return count;
}

// The record of the Steps-th set record after record Pos, or 0.
PEER_POPCOUNT_CLONES std::int64_t PeerNth(const std::uint64_t* words, std::size_t n,
                                          std::int64_t pos, std::int64_t steps) {
  std::size_t w = static_cast<std::size_t>(pos / 64);
  std::uint64_t word = words[w] & (~std::uint64_t{0} << (pos % 64));
  for (;;) {
    const std::int64_t c = std::popcount(word);
    if (c >= steps) {
      for (; steps > 1; --steps) word &= word - 1;
      return static_cast<std::int64_t>(w * 64) + std::countr_zero(word) + 1;
    }
    steps -= c;
    if (++w == n) return 0;
    word = words[w];
  }
}

void BM_Count_Ours(benchmark::State& state) {
  const Data& data = Half();
  std::int32_t count = 0;
  for (auto _ : state) {
    count = data.bitmap.CountBefore(kRecords + 1);
    benchmark::DoNotOptimize(count);
  }
  const std::int64_t peer = PeerCount(data.words.data(), kWords);
  bench::CheckInRun(state, count == peer, "Count",
                    "ours " + std::to_string(count) + ", peer " + std::to_string(peer));
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Count_Peer(benchmark::State& state) {
  const Data& data = Half();
  for (auto _ : state) benchmark::DoNotOptimize(PeerCount(data.words.data(), kWords));
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_FindNextToLast_Ours(benchmark::State& state) {
  const Data& data = Half();
  const std::int32_t total = data.bitmap.Count();
  std::int32_t last = 0;
  for (auto _ : state) {
    std::int32_t pos = 0, counter = 0;
    benchmark::DoNotOptimize(data.bitmap.FindNext(pos, total, counter));
    benchmark::DoNotOptimize(pos);
    last = pos;
  }
  const std::int64_t peer = PeerNth(data.words.data(), kWords, 0, total);
  bench::CheckInRun(state, last == peer, "FindNextToLast",
                    "ours " + std::to_string(last) + ", peer " + std::to_string(peer));
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_FindNextToLast_Peer(benchmark::State& state) {
  const Data& data = Half();
  const std::int64_t total = PeerCount(data.words.data(), kWords);
  for (auto _ : state) benchmark::DoNotOptimize(PeerNth(data.words.data(), kWords, 0, total));
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_FindNextOneByOne_Ours(benchmark::State& state) {
  const Data& data = Sparse();
  std::int32_t found = 0;
  for (auto _ : state) {
    std::int32_t pos = 0, counter = 0;
    while (data.bitmap.FindNext(pos, 1, counter)) {
    }
    benchmark::DoNotOptimize(counter);
    found = counter;
  }
  const std::int64_t peer = PeerCount(data.words.data(), kWords);
  bench::CheckInRun(state, found == peer, "FindNextOneByOne",
                    "ours " + std::to_string(found) + ", peer " + std::to_string(peer));
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_FindNextOneByOne_Peer(benchmark::State& state) {
  const Data& data = Sparse();
  for (auto _ : state) {
    std::int64_t pos = 0, counter = 0;
    while (pos < kRecords && (pos = PeerNth(data.words.data(), kWords, pos, 1)) != 0) ++counter;
    benchmark::DoNotOptimize(counter);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

int main(int argc, char** argv) {
  // Five rounds, each running every pair once, ours then the peer's loop.
  bench::RegisterAlternating(5, [] {
    const struct {
      const char* Name;
      void (*Run)(benchmark::State&);
    } benchmarks[] = {{"BM_Count_Ours", BM_Count_Ours},
                      {"BM_Count_Peer", BM_Count_Peer},
                      {"BM_FindNextToLast_Ours", BM_FindNextToLast_Ours},
                      {"BM_FindNextToLast_Peer", BM_FindNextToLast_Peer},
                      {"BM_FindNextOneByOne_Ours", BM_FindNextOneByOne_Ours},
                      {"BM_FindNextOneByOne_Peer", BM_FindNextOneByOne_Peer}};
    for (const auto& b : benchmarks)
      benchmark::RegisterBenchmark(b.Name, b.Run)->Unit(benchmark::kMillisecond);
  });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* test : {"Count", "FindNextToLast", "FindNextOneByOne"})
    reporter.PrintRatio(test, std::string("BM_") + test + "_Ours",
                        std::string("BM_") + test + "_Peer");
  benchmark::Shutdown();
  return bench::CheckStatus();
}
