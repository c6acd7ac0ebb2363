/*
 * Orders key bytes, counts runs of equal or zero bytes, and compares string lists through the
 * locale routine. The functions keep no state between calls.
 */
#include "engine/base/BufferUtils.h"

#include <algorithm>
#include <cstring>

#include "engine/base/LocaleText.h"

namespace engine {

namespace {

constexpr std::size_t kMaxRun = 254;

}  // namespace

int CompareBuffers(const void* b1, const void* b2, std::uint16_t n, bool descending) {
  // Tested before b2, so two missing buffers also give 1, in either direction.
  if (!b1) return 1;
  if (!b2) return descending ? 1 : -1;
  const int order = n ? std::memcmp(b1, b2, n) : 0;
  // memcmp promises only a sign, so its result is reduced to -1, 0 or 1.
  const int sign = (order > 0) - (order < 0);
  return descending ? -sign : sign;
}

std::size_t CommonPrefixLength(const void* a, const void* b, std::size_t n) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  const std::size_t limit = std::min(n, kMaxRun);
  std::size_t i = 0;
  while (i < limit && x[i] == y[i]) ++i;
  return i;
}

std::size_t TrailingZeroLength(const void* last, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(last);
  const std::size_t limit = std::min(n, kMaxRun);
  // The count is checked before the byte is read, so the walk stays within n bytes: 05 00 00 with
  // n 3 gives 2.
  std::size_t count = 0;
  while (count < limit && *(p - count) == 0) ++count;
  return count;
}

void ClearBuffer(void* p, std::uint8_t n) {
  std::memset(p, 0, n);
}

bool StringListsEqual(std::uint16_t languageId, std::uint16_t sortId,
                      const TLanguageStringList* list1, const TLanguageStringList* list2) {
  if (!list1 || !list2) return list1 == list2;
  if (list1->Count() != list2->Count()) return false;
  for (int i = 0; i < list1->Count(); ++i)
    if (LocaleCompareStr(languageId, sortId, list1->Strings(i), list2->Strings(i), 0, true) != 0)
      return false;
  return true;
}

}  // namespace engine
