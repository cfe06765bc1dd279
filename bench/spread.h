// The figures of a benchmark's repeated runs: the median (of an even count,
// the mean of the middle two), the least and the most.
#pragma once

#include <algorithm>
#include <vector>

namespace {

struct Spread {
  double median = 0, min = 0, max = 0;
};

Spread SpreadOf(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

}  // namespace
