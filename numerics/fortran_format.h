// Fortran-style edit descriptors (I, F, E, D, G with scale factors) for the messages of the
// numerical routines, printed exactly as the f2c runtime's formatted writes print them.
#ifndef KSV_FORTRAN_FORMAT_H
#define KSV_FORTRAN_FORMAT_H

#include <string>

namespace ksv::f77 {

// Each field is exactly w characters wide, right-justified; a value that does not fit fills
// the field with asterisks. In exponent form NaN prints as "NAN" and an infinity as "INF",
// with "-" when the sign bit is set; the fixed form prints them in lower case, as f2c does.
// The exponent forms need a scale factor k with -d < k < d + 2, G needs d >= 1 and F d >= 0;
// other combinations give asterisks.

// Iw
std::string I(long long value, int w);
// [kP]Fw.d
std::string F(double value, int w, int d, int scale = 0);
// [kP]Ew.d[Ee]; e = 0: two exponent digits, or three without the letter E above 99
std::string E(double value, int w, int d, int e = 0, int scale = 0);
// [kP]Dw.d, printed with the letter E
std::string D(double value, int w, int d, int scale = 0);
// Gw.d[Ee]: the fixed form in w-4 (w-e-2) columns and blanks when 0.1 <= |value| < 10^d
// or value is 0 (the test is on the unrounded value), else the exponent form
std::string G(double value, int w, int d, int e = 0, int scale = 0);

// Gw.d as MINIM lays its numbers out: the form is chosen on the magnitude rounded to d
// significant digits (the fixed form of G for 0 and for 0.1 <= rounded < 10^d), and the
// exponent form is "0." with d digits and a signed two-digit exponent (the letter gives way to
// a third digit beyond 99). Non-finite values print as with G.
std::string G0(double value, int w, int d);

// One formatted record: the text and a newline on standard output (C stdio).
void write_record(const std::string& record);

}  // namespace ksv::f77

#endif
