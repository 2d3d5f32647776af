// Line-break scanning and conversion over 32 MiB of text, beside memchr and memcpy
// over the same bytes as the speed they are measured against.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "LineBreaks.h"

namespace {

constexpr std::size_t kSize = 32u << 20;

// Lines of words, 40 to 80 characters long, each followed by `lineEnd`.
std::string MakeText(const char* lineEnd) {
  // The seed is fixed, so repeated runs of one build scan the same bytes and their times compare.
  std::mt19937 random(42);
  std::uniform_int_distribution<int> wordLength(1, 9);
  std::uniform_int_distribution<int> lineLength(40, 80);
  std::uniform_int_distribution<int> letter('a', 'z');
  const std::size_t endLength = std::strlen(lineEnd);
  std::string text;
  // The slack keeps the last line from reallocating: a line drawn as 80 can stand at 79, take a
  // word of 9 and a space to reach 89, and then its line end.
  text.reserve(kSize + 128);
  while (text.size() < kSize) {
    const std::size_t lineStart = text.size();
    const std::size_t length = static_cast<std::size_t>(lineLength(random));
    while (text.size() - lineStart < length) {
      for (int n = wordLength(random); n > 0; --n) text += static_cast<char>(letter(random));
      text += ' ';
    }
    // The shortest drawn length is 40, so the loop above ran and the last byte is the space after
    // a word.
    text.back() = '.';
    text.append(lineEnd, endLength);
  }
  // Exactly kSize bytes, ending with a whole line end.
  text.resize(kSize - endLength);
  while (text.back() == '\r' || text.back() == '\n') text.pop_back();
  // The cut can fall inside a CR LF pair and leave a lone CR, which would be a break to adjust.
  // The loop above drops such leftovers and 'z' fills their place, so the size stays exact.
  text.resize(kSize - endLength, 'z');
  text.append(lineEnd, endLength);
  return text;
}

const std::string& CrLfText() {
  // Built on the first call and then shared; the benchmarks fetch it before their timed loops.
  static const std::string text = MakeText("\r\n");
  return text;
}

const std::string& LfText() {
  static const std::string text = MakeText("\n");
  return text;
}

const LeadByteSet& Japanese() {
  // The text is all ASCII, below both ranges, so this set changes the path of the scan but not its
  // result.
  static const LeadByteSet lead{{0x81, 0x9F}, {0xE0, 0xFC}};
  return lead;
}

void FindInGoodText(benchmark::State& state, const LeadByteSet& lead) {
  const std::string& text = CrLfText();
  for (auto _ : state) {
    std::size_t at = FindLineBreakToAdjust(text, lead);
    benchmark::DoNotOptimize(at);
    if (at != std::string::npos) state.SkipWithError("the text needs no change");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_FindLineBreakToAdjust_NoChange(benchmark::State& state) {
  FindInGoodText(state, LeadByteSet());
}
void BM_FindLineBreakToAdjust_NoChange_DoubleByte(benchmark::State& state) {
  FindInGoodText(state, Japanese());
}

void BM_AdjustLineBreaks_BareLf(benchmark::State& state) {
  const std::string& text = LfText();
  const LeadByteSet lead;
  for (auto _ : state) {
    // The result is a new string in each pass, so its allocation and release are timed too.
    std::string out = AdjustLineBreaks(text, lead);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_Memchr_Absent(benchmark::State& state) {
  const std::string& text = CrLfText();
  for (auto _ : state) {
    // MakeText writes no tab, so memchr has to go through the whole text.
    const void* at = std::memchr(text.data(), '\t', text.size());
    benchmark::DoNotOptimize(at);
    if (at) state.SkipWithError("the byte should be absent");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& text = CrLfText();
  // Allocated and filled before the loop, so the timing covers the copying alone.
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_FindLineBreakToAdjust_NoChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindLineBreakToAdjust_NoChange_DoubleByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memchr_Absent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustLineBreaks_BareLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
