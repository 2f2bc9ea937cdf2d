/*
 * Finds the known name that a mistyped one most likely meant, by measuring its distance to each
 * candidate and keeping the nearest within a limit set by its length.
 */
#include "suggest.h"

#include <algorithm>

#include "name_index.h"

namespace {

bool same_letter(char a, char b) {
  return fold_case(static_cast<unsigned char>(a)) == fold_case(static_cast<unsigned char>(b));
}

// Edits between a and b, case ignored; neighbours swapped count once.
int edit_distance(const std::string& a, const std::string& b) {
  // at(i, j) is the distance between the first i letters of a and the first j of b; row and column
  // 0 stand for an empty prefix.
  const size_t rows = a.size() + 1, columns = b.size() + 1;
  std::vector<int> d(rows * columns);
  auto at = [&](size_t i, size_t j) -> int& { return d[i * columns + j]; };
  for (size_t i = 0; i < rows; ++i) at(i, 0) = static_cast<int>(i);
  for (size_t j = 0; j < columns; ++j) at(0, j) = static_cast<int>(j);
  for (size_t i = 1; i < rows; ++i) {
    for (size_t j = 1; j < columns; ++j) {
      int change = same_letter(a[i - 1], b[j - 1]) ? 0 : 1;
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change});
      // PIRNT against PRINT costs 1 through this step, where two changed letters would cost 2.
      if (i > 1 && j > 1 && same_letter(a[i - 1], b[j - 2]) && same_letter(a[i - 2], b[j - 1]))
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
    }
  }
  return at(rows - 1, columns - 1);
}

int edits_allowed(const std::string& name) {
  if (name.size() <= 2) return 0;
  return name.size() <= 5 ? 1 : 2;
}

}  // namespace

std::string nearest_name(const std::string& name, const std::vector<std::string>& candidates) {
  // One past the limit, so the strict comparison below both enforces the limit and keeps the
  // earliest of equally near candidates.
  int best_distance = edits_allowed(name) + 1;
  std::string best;
  for (const std::string& candidate : candidates) {
    int distance = edit_distance(name, candidate);
    // A distance of 0 is the name itself, perhaps in other case, which is no correction.
    if (distance > 0 && distance < best_distance) {
      best_distance = distance;
      best = candidate;
    }
  }
  return best;
}

std::string did_you_mean(const std::string& name, const std::vector<std::string>& candidates) {
  std::string nearest = nearest_name(name, candidates);
  return nearest.empty() ? "" : "did you mean " + nearest + "?";
}
