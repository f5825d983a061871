#include "platform/json_number.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace {

// Exact powers of ten a double holds.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

// glibc's strtod takes the slow multi-precision road for
// the long fractions a generated course is full of; most of them have at most 15 to 16 digits and
// a small exponent, where the digits as a whole number and one exact power of ten give the nearest
// double in one division or product. The rest go through from_chars, and what lies out of double
// range through strtod itself (its infinity is what the parser reports as an overflow).
void readJsonDouble(double& f, const char* text, char** end) noexcept {
  const char* c = text;
  const bool negative = *c == '-';
  if (negative) ++c;
  uint64_t digits = 0;
  int count = 0;  // digits after the leading zeros
  int scale = 0;  // the power of ten the digits are to be multiplied by
  const auto digit = [&](char d) {
    if (count >= 19) {
      ++count;  // too many to read exactly here
      return;
    }
    digits = digits * 10 + uint64_t(d - '0');
    count += digits != 0;
  };
  for (; *c >= '0' && *c <= '9'; ++c) digit(*c);
  if (*c == '.')
    for (++c; *c >= '0' && *c <= '9'; ++c) {
      digit(*c);
      --scale;
    }
  int exponent = 0;
  if (*c == 'e' || *c == 'E') {
    ++c;
    const bool down = *c == '-';
    if (*c == '-' || *c == '+') ++c;
    for (; *c >= '0' && *c <= '9'; ++c) exponent = std::min(exponent * 10 + (*c - '0'), 100000);
    if (down) exponent = -exponent;
  }
  *end = const_cast<char*>(c);
  const int power = scale + exponent;
  if (count < 19 && digits <= (uint64_t(1) << 53) && power >= -22 && power <= 22) {
    const double whole = double(digits);
    const double v = power < 0 ? whole / kExactPow10[-power] : whole * kExactPow10[power];
    f = negative ? -v : v;
    return;
  }
  if (std::from_chars(text, c, f).ec == std::errc()) return;
  f = std::strtod(text, end);
}
