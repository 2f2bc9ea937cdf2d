// What the platforms' port lists share: the order of names.
#include "port_list.h"

bool port_name_less(const std::string& left, const std::string& right) {
  size_t i = 0, j = 0;
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < left.size() && j < right.size()) {
    if (is_digit(left[i]) && is_digit(right[j])) {
      // Compare digit runs by value: skip leading zeros, then the longer run
      // is larger, then the first differing digit decides.
      while (i < left.size() && left[i] == '0') i++;
      while (j < right.size() && right[j] == '0') j++;
      size_t left_end = i, right_end = j;
      while (left_end < left.size() && is_digit(left[left_end])) left_end++;
      while (right_end < right.size() && is_digit(right[right_end])) right_end++;
      if (left_end - i != right_end - j) return left_end - i < right_end - j;
      int order = left.compare(i, left_end - i, right, j, right_end - j);
      if (order != 0) return order < 0;
      i = left_end;
      j = right_end;
    } else {
      if (left[i] != right[j]) return left[i] < right[j];
      i++;
      j++;
    }
  }
  return left.size() - i < right.size() - j;
}
