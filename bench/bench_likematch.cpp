// LikeMatch against SQLite's sqlite3_strlike on the same patterns and texts.
//
// Each case matches one pattern against a fixed set of generated texts (short words, or long
// texts of 2000 characters). Both matchers must agree on how many texts match (the texts are
// lower case, so SQLite's ASCII case folding changes nothing): each run of ours is checked
// against SQLite's count (a difference says CHECK FAILED, and the program exits with 1). The pairs
// run in five rounds, ours and SQLite alternating; at the end the program prints the ratio ours /
// peer of the median time per case and their geometric mean.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include "bench/BenchSupport.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/base/LikeMatch.h"

namespace {

struct LikeCase {
  const char* name;
  const char* pattern;
  bool longTexts;
};

constexpr LikeCase kCases[] = {
    {"prefix", "abc%", false},       {"infix", "%abc%", false},
    {"suffix", "%abc", false},       {"underscores", "a_c%", false},
    {"mixed", "%a_c%e_%", false},    {"exact", "abcdefgh", false},
    {"long_infix", "%xyzzy%", true}, {"long_mixed", "%q_r%s_t%", true},
    {"long_prefix", "abc%", true},   {"long_runs", "%%a%%b%%c%%", true},
};

std::vector<std::string> MakeTexts(bool longTexts) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::vector<std::string> texts;
  const int count = longTexts ? 200 : 5000;
  for (int i = 0; i < count; ++i) {
    const int length = longTexts ? 2000 : 8 + static_cast<int>(random() % 33);
    std::string text;
    for (int j = 0; j < length; ++j) text += static_cast<char>(letter(random));
    if (i % 7 == 0) text.replace(random() % (length - 5), 3, "abc");
    if (longTexts && i % 9 == 0) text.replace(length - 10, 5, "xyzzy");
    texts.push_back(text);
  }
  return texts;
}

const std::vector<std::string>& Texts(bool longTexts) {
  static const std::vector<std::string> shortSet = MakeTexts(false);
  static const std::vector<std::string> longSet = MakeTexts(true);
  return longTexts ? longSet : shortSet;
}

// SQLite's count of the texts that match, outside any timed part.
std::int64_t PeerMatches(const LikeCase& c) {
  std::int64_t matches = 0;
  for (const std::string& text : Texts(c.longTexts))
    matches += sqlite3_strlike(c.pattern, text.c_str(), 0) == 0;
  return matches;
}

void Ours(benchmark::State& state, const LikeCase& c) {
  const auto& texts = Texts(c.longTexts);
  const std::string_view pattern = c.pattern;
  std::int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (const std::string& text : texts) matches += engine::LikeMatch(0, 0, text, pattern);
    benchmark::DoNotOptimize(matches);
  }
  const std::int64_t peer = PeerMatches(c);
  bench::CheckInRun(state, matches == peer, std::string("LikeMatch/") + c.name,
                    "ours " + std::to_string(matches) + " matches, peer " + std::to_string(peer));
  state.counters["matches"] = static_cast<double>(matches);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void Peer(benchmark::State& state, const LikeCase& c) {
  const auto& texts = Texts(c.longTexts);
  std::int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (const std::string& text : texts)
      matches += sqlite3_strlike(c.pattern, text.c_str(), 0) == 0;
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

// The ratio of each case and their geometric mean.
void PrintRatios(const bench::TimeReporter& reporter) {
  double logSum = 0;
  int count = 0;
  for (const LikeCase& c : kCases) {
    const std::string ours = std::string("LikeMatch/") + c.name;
    const std::string peer = std::string("sqlite3_strlike/") + c.name;
    if (!reporter.Has(ours) || !reporter.Has(peer)) continue;
    const double ratio = reporter.Time(ours) / reporter.Time(peer);
    reporter.PrintRatio(std::string("like ") + c.name, ours, peer);
    logSum += std::log(ratio);
    ++count;
  }
  if (count > 0) {
    std::printf("ratio %-34s ours/peer = %.2f (geometric mean)\n", "like all cases",
                std::exp(logSum / count));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Five rounds, each case's pair in each: ours, then SQLite's, then the next case.
  bench::RegisterAlternating(5, [] {
    for (const LikeCase& c : kCases) {
      benchmark::RegisterBenchmark((std::string("LikeMatch/") + c.name).c_str(), Ours, c);
      benchmark::RegisterBenchmark((std::string("sqlite3_strlike/") + c.name).c_str(), Peer, c);
    }
  });
  benchmark::Initialize(&argc, argv);
  bench::TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintRatios(reporter);
  return bench::CheckStatus();
}
