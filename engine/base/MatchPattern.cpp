#include "engine/base/MatchPattern.h"

#include <vector>

#include "engine/base/CaseMap.h"

namespace engine {

// match(i, j) says whether name[i..] matches mask[j..]:
//   mask[j..] is exactly "*"    -> true
//   name[i..] is empty          -> mask[j..] is empty
//   mask[j] is "*"              -> match(i, j + 1) or match(i + 1, j)
//   otherwise                   -> name[i] equals mask[j] (case ignored) and match(i + 1, j + 1)
// computed row by row from the end of the name, so time is length x length and memory one row.
bool MatchPattern(std::string_view name, std::string_view mask) {
  const std::size_t n = name.size();
  const std::size_t m = mask.size();
  const auto is_last_star = [&](std::size_t j) { return j + 1 == m && mask[j] == '*'; };
  // Row i = n: the name is used up.
  std::vector<char> next(m + 1), row(m + 1);
  for (std::size_t j = 0; j <= m; ++j) next[j] = j == m || is_last_star(j);
  for (std::size_t i = n; i-- > 0;) {
    row[m] = false;
    for (std::size_t j = m; j-- > 0;) {
      if (is_last_star(j)) {
        row[j] = true;
      } else if (mask[j] == '*') {
        row[j] = row[j + 1] || next[j];
      } else {
        row[j] = UpperChar(static_cast<unsigned char>(name[i])) ==
                     UpperChar(static_cast<unsigned char>(mask[j])) &&
                 next[j + 1];
      }
    }
    row.swap(next);
  }
  return next[0];
}

}  // namespace engine
