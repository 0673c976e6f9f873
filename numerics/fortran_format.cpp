// Fortran-style edit descriptors as the f2c runtime prints them: digits come from C's own
// rounding (printf), the layout (no leading zero, dropped exponent letter, asterisks) from f2c.
#include "fortran_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ksv::f77 {
namespace {

// printf of one value with a precision, into a string of whatever length it needs.
std::string printf_string(const char* format, int precision, double x) {
  const int length = std::snprintf(nullptr, 0, format, precision, x);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, precision, x);
  text.pop_back();
  return text;
}

std::string stars(int w) { return std::string(w > 0 ? static_cast<std::size_t>(w) : 0u, '*'); }

// Right-justifies text in w columns; text that does not fit gives asterisks.
std::string fit(const std::string& text, int w) {
  if (static_cast<int>(text.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
}

// "INF"/"NAN" carry the sign bit of the value (a NaN from 0/0 prints "-NAN" like f2c's).
std::string non_finite(double value, bool upper) {
  std::string s = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) return s + (upper ? "NAN" : "nan");
  return s + (upper ? "INF" : "inf");
}

// Blanks after the fixed form of a G field, where the exponent part would stand.
constexpr int kGeneralTrailing = 4;

// The scale factor kP is usable in exponent form only for -d < k < d + 2.
bool scale_usable(int d, int scale) { return -d < scale && scale < d + 2; }

// Exponent part: "E+nn" by default, "+nnn" (letter dropped) beyond 99, "E+n..n" with e digits.
// Returns false when the exponent does not fit.
bool exponent_part(int exponent, int e, std::string& out) {
  std::string digits = std::to_string(std::abs(exponent));
  const std::string sign = exponent < 0 ? "-" : "+";
  if (e <= 0) {
    if (digits.size() > 3) return false;
    // The letter gives way to a third exponent digit.
    out = digits.size() == 3 ? sign + digits : "E" + sign + std::string(2 - digits.size(), '0') + digits;
    return true;
  }
  if (static_cast<int>(digits.size()) > e) return false;
  out = "E" + sign + std::string(static_cast<std::size_t>(e) - digits.size(), '0') + digits;
  return true;
}

// Characters an exponent-form field needs besides the sign, for layout checks of INF/NAN.
int exponent_form_length(int d, int e, int scale) {
  const int mantissa = scale > 0 ? scale + 1 + (d - scale + 1) : 1 + d;
  return mantissa + (e > 0 ? e + 2 : 4);
}

// Fixed form of value·10^scale with d decimals; non-finite values print as f2c does here,
// in lower case.
std::string fixed(double value, int w, int d, int scale) {
  if (!std::isfinite(value)) return fit(non_finite(value, false), w);
  double x = std::fabs(value);
  for (int k = 0; k < scale; ++k) x *= 10.0;
  for (int k = 0; k > scale; --k) x /= 10.0;
  std::string digits = printf_string("%.*f", d, x);
  if (d == 0) {
    digits += '.';
  } else if (digits[0] == '0') {
    digits.erase(0, 1);  // no leading zero before the decimal point
  }
  const bool all_zero = digits.find_first_of("123456789") == std::string::npos;
  const bool negative = std::signbit(value) && !all_zero;
  return fit(negative ? "-" + digits : digits, w);
}

}  // namespace

std::string I(long long value, int w) { return fit(std::to_string(value), w); }

std::string F(double value, int w, int d, int scale) {
  return d < 0 ? stars(w) : fixed(value, w, d, scale);
}

std::string E(double value, int w, int d, int e, int scale) {
  if (d < 0 || !scale_usable(d, scale)) return stars(w);
  if (!std::isfinite(value)) {
    const std::string text = non_finite(value, true);
    // Room is reserved for a minus sign as for a number: a negative NaN is not below zero.
    const int need = exponent_form_length(d, e, scale) + (value < 0.0 ? 1 : 0);
    return w < need ? stars(w) : fit(text, w);
  }
  // Significant digits: k before the point and d-k+1 after for k > 0; d+k after ".0..0" else.
  const int significant = scale > 0 ? d + 1 : d + scale;
  const double x = std::fabs(value);
  const std::string printed = printf_string("%.*e", significant - 1, x);
  const std::size_t letter = printed.find('e');
  std::string digits;
  for (std::size_t i = 0; i < letter; ++i) {
    if (printed[i] != '.') digits += printed[i];
  }
  // printf's exponent belongs to d.ddd; the field's to .dddd, shifted by the scale factor.
  const int exponent = x == 0.0 ? 0 : std::atoi(printed.c_str() + letter + 1) + 1 - scale;
  std::string mantissa;
  if (scale > 0) {
    mantissa = digits.substr(0, static_cast<std::size_t>(scale)) + "." +
               digits.substr(static_cast<std::size_t>(scale));
  } else {
    mantissa.assign(1, '.');
    mantissa.append(static_cast<std::size_t>(-scale), '0');
    mantissa += digits;
  }
  std::string exponent_text;
  if (!exponent_part(exponent, e, exponent_text)) return stars(w);
  const bool negative = std::signbit(value) && x != 0.0;
  return fit((negative ? "-" : "") + mantissa + exponent_text, w);
}

std::string D(double value, int w, int d, int scale) { return E(value, w, d, 0, scale); }

std::string G(double value, int w, int d, int e, int scale) {
  if (d < 1) return stars(w);
  const double x = std::fabs(value);
  // The form is chosen on the unrounded magnitude; NaN fails both tests and goes fixed.
  double upper = 1.0;
  for (int k = 0; k < d; ++k) upper *= 10.0;
  if (x != 0.0 && (x < 0.1 || x >= upper)) return E(value, w, d, e, scale);
  const int trailing = e > 0 ? e + 2 : kGeneralTrailing;
  int integer_digits = 1;  // zero prints with d-1 decimals
  if (x != 0.0) {
    integer_digits = 0;
    for (double bound = 1.0; x >= bound && integer_digits < d; bound *= 10.0) ++integer_digits;
  }
  return fixed(value, w - trailing, d - integer_digits, 0) +
         std::string(static_cast<std::size_t>(trailing), ' ');
}

std::string G0(double value, int w, int d) {
  if (d < 1) return stars(w);
  if (!std::isfinite(value)) return G(value, w, d);
  const std::string blanks(kGeneralTrailing, ' ');
  if (value == 0.0) return fixed(value, w - kGeneralTrailing, d - 1, 0) + blanks;
  // The value rounded to d significant digits is m.mmm * 10^power; the fixed form rounds at
  // the same digit.
  const std::string printed = printf_string("%.*e", d - 1, std::fabs(value));
  const std::size_t letter = printed.find('e');
  const int power = std::atoi(printed.c_str() + letter + 1);
  if (power >= -1 && power < d)
    return fixed(value, w - kGeneralTrailing, d - 1 - power, 0) + blanks;
  std::string digits;
  for (std::size_t i = 0; i < letter; ++i) {
    if (printed[i] != '.') digits += printed[i];
  }
  std::string exponent_text;
  if (!exponent_part(power + 1, 0, exponent_text)) return stars(w);
  return fit((value < 0.0 ? "-0." : "0.") + digits + exponent_text, w);
}

void write_record(const std::string& record) {
  std::fwrite(record.data(), 1, record.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace ksv::f77
