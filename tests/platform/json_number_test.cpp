// The scene parser's numbers are strtod's, bit for bit, and end where strtod ends: the short road
// for most numbers and the long one for the rest must meet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/json_number.hpp"

namespace {

// Empty when readJsonDouble agrees with strtod on `text`, else what differs.
std::string disagreement(const std::string& text) {
  char* endA = nullptr;
  char* endB = nullptr;
  double a = 0, b = 0;
  readJsonDouble(a, text.c_str(), &endA);
  b = std::strtod(text.c_str(), &endB);
  if (std::memcmp(&a, &b, sizeof a) == 0 && endA == endB) return "";
  char out[160];
  std::snprintf(out, sizeof out, "%s: %.17g (ends at %td) where strtod gives %.17g (ends at %td)", text.c_str(), a,
                endA - text.c_str(), b, endB - text.c_str());
  return out;
}

TEST(JsonNumber, EdgesOfTheShortRoadAndBeyondItAgreeWithStrtod) {
  const char* cases[] = {
      "0.0",
      "-0.0",
      "0.5",
      "-2.75",
      "843.1675555555555",
      "411.58377777777775",
      "1e22",
      "1e23",
      "-1e-22",
      "1e-23",
      // 2^53 and one past it, as whole digits with a fraction
      "9007199254740992.0",
      "9007199254740993.0",
      "9007199254740993e0",
      // nineteen and twenty significant digits, leading zeros not counted
      "1234567890123456789.0",
      "12345678901234567890.5",
      "0.000000000000000000001234567890123456789",
      "0.1",
      "0.2",
      "0.30000000000000004",
      "3.141592653589793238462643383279",
      "2.2250738585072014e-308",
      "2.2250738585072011e-308",
      "4.9e-324",
      "2e-324",
      "1.7976931348623157e308",
      "1.7976931348623159e308",
      // out of range: infinity and zero, with strtod's signs
      "1e400",
      "-1e400",
      "1e-400",
      "-1e-400",
      "1E5",
      "1e+5",
      "1.5E-3",
      "100000000000000000000000",
      "18446744073709551616",
      "-9223372036854775809",
      "1e99999999999",
      "1e-99999999999",
  };
  for (const char* c : cases) EXPECT_EQ(disagreement(c), "");
}

TEST(JsonNumber, RandomNumbersOfEveryShapeAgreeWithStrtod) {
  std::mt19937_64 rng(20261225);
  const auto digits = [&](int n, bool leadingZeroAllowed) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char('0' + (i == 0 && !leadingZeroAllowed ? 1 + rng() % 9 : rng() % 10));
    return s;
  };
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 10; ++i) {
    std::string s = rng() % 2 ? "-" : "";
    const int whole = int(rng() % 21);
    s += whole == 0 ? "0" : digits(whole, false);
    const int frac = int(rng() % 22);
    const bool hasExponent = rng() % 3 == 0;
    if (frac == 0 && !hasExponent) s += ".0";
    if (frac > 0) s += "." + digits(frac, true);
    if (hasExponent) {
      s += rng() % 2 ? "e" : "E";
      const int sign = int(rng() % 3);
      if (sign == 1) s += "-";
      if (sign == 2) s += "+";
      s += std::to_string(rng() % 4 == 0 ? rng() % 400 : rng() % 30);
    }
    const std::string d = disagreement(s);
    if (!d.empty()) ++failures;
    EXPECT_EQ(d, "");
  }
}

}  // namespace
