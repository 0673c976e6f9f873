// Machine constants, the DASRT message writer and the framed message handler of the DASSL
// driver. All output goes to standard output in the order of the calls; a fatal message raises
// ksv::Failure with status 0 once its lines are out.
#include "dassl_aux.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "fortran_format.h"
#include "numerics_stop.h"

namespace {

namespace f77 = ksv::f77;

constexpr fortran_integer kStdoutUnit = 6;
constexpr fortran_integer kLevelFatal = 2;
// xerrwv_ prints its text in lines of this many characters.
constexpr std::size_t kXerrwvLine = 80;
// Longest prefix and the range of the wrap length of xerprn_.
constexpr fortran_integer kMaxPrefix = 16;
constexpr fortran_integer kMinWrap = 16;
constexpr fortran_integer kMaxWrap = 132;
// xermsg_ wraps its lines here and shows at most this much of each name.
constexpr fortran_integer kMessageWrap = 72;
constexpr std::size_t kMaxNameShown = 16;
constexpr fortran_integer kMinErrorNumber = -9999999;
constexpr fortran_integer kMaxErrorNumber = 99999999;

constexpr fortran_integer kIntegerConstants[16] = {
    5, 6, 7, 6, 32, 1, 2, 31, std::numeric_limits<int32_t>::max(), 2, 24, -125, 128, 53, -1021,
    1024};

// One record on an output unit. Unit 6 is standard output; no other unit is connected to a
// file, so their records go to standard error rather than being lost.
void write_unit(fortran_integer unit, const std::string& record) {
  if (unit == kStdoutUnit) {
    f77::write_record(record);
  } else {
    std::fflush(stdout);
    std::fputs(record.c_str(), stderr);
    std::fputc('\n', stderr);
  }
}

void print_lines(const char* prefix, fortran_integer npref, std::string_view text,
                 fortran_integer nwrap) {
  fortran_integer npref_copy = npref, nwrap_copy = nwrap;
  xerprn_(prefix, &npref_copy, text.data(), &nwrap_copy,
          static_cast<fortran_integer>(std::char_traits<char>::length(prefix)),
          static_cast<fortran_integer>(text.size()));
}

// The handler's lines all carry four-character prefixes and wrap at 72.
void print_framed(const char* prefix, std::string_view text) {
  print_lines(prefix, -1, text, kMessageWrap);
}

}  // namespace

extern "C" {

ksv_xeruni xeruni_ = {0, {0, 0, 0, 0, 0}};

double d1mach_(fortran_integer* /*i*/) { return std::numeric_limits<double>::epsilon(); }

fortran_integer i1mach_(fortran_integer* i) {
  if (*i >= 1 && *i <= 16) return kIntegerConstants[*i - 1];
  write_unit(kIntegerConstants[3], " I1MACH - I OUT OF BOUNDS" + f77::I(*i, 10));
  ksv::numerics::stop_run();
}

int xerrwv_(const char* msg, fortran_integer* nmes, fortran_integer* /*nerr*/,
            fortran_integer* level, fortran_integer* ni, fortran_integer* i1, fortran_integer* i2,
            fortran_integer* nr, double* r1, double* r2, fortran_integer /*msg_len*/) {
  const std::string_view text(msg, static_cast<std::size_t>(std::max<fortran_integer>(*nmes, 0)));
  std::size_t pos = 0;
  do {
    std::string line(1, ' ');
    line.append(text.substr(pos, kXerrwvLine));
    f77::write_record(line);
    pos += kXerrwvLine;
  } while (pos < text.size());

  const std::string indent(6, ' ');
  if (*ni == 1) f77::write_record(indent + "In above message,  I1 =" + f77::I(*i1, 10));
  if (*ni == 2)
    f77::write_record(indent + "In above message,  I1 =" + f77::I(*i1, 10) + "   I2 =" +
                      f77::I(*i2, 10));
  if (*nr == 1) f77::write_record(indent + "In above message,  R1 =" + f77::D(*r1, 21, 13));
  if (*nr == 2)
    f77::write_record(indent + "In above,  R1 =" + f77::D(*r1, 21, 13) + "   R2 =" +
                      f77::D(*r2, 21, 13));
  if (*level == kLevelFatal) ksv::numerics::stop_run();
  return 0;
}

int xgetua_(fortran_integer* iunita, fortran_integer* n) {
  if (xeruni_.nunit <= 0) {
    xeruni_.nunit = 1;
    xeruni_.iunit[0] = 0;
  }
  *n = xeruni_.nunit;
  std::copy_n(xeruni_.iunit, *n, iunita);
  return 0;
}

int xsetua_(fortran_integer* iunita, fortran_integer* n) {
  if (*n < 1 || *n > 5) {
    const std::string text = "INVALID NUMBER OF UNITS, N = " + f77::I(*n, 8);
    fortran_integer nerr = 1, level = kLevelFatal;
    xermsg_("SLATEC", "XSETUA", text.data(), &nerr, &level, 6, 6,
            static_cast<fortran_integer>(text.size()));
    return 0;  // not reached: the message is fatal
  }
  std::copy_n(iunita, *n, xeruni_.iunit);
  xeruni_.nunit = *n;
  return 0;
}

int xerhlt_(const char* /*messg*/, fortran_integer /*messg_len*/) { ksv::numerics::stop_run(); }

int xerprn_(const char* prefix, fortran_integer* npref, const char* messg, fortran_integer* nwrap,
            fortran_integer prefix_len, fortran_integer messg_len) {
  fortran_integer units[5], nunit = 0;
  xgetua_(units, &nunit);
  for (fortran_integer u = 0; u < nunit; ++u)
    if (units[u] == 0) units[u] = kIntegerConstants[3];

  const std::size_t lpref =
      static_cast<std::size_t>(std::min(*npref >= 0 ? *npref : prefix_len, kMaxPrefix));
  const std::string head(prefix, lpref);
  const std::size_t lwrap =
      static_cast<std::size_t>(std::max(kMinWrap, std::min(kMaxWrap, *nwrap)));
  std::string_view msg(messg, static_cast<std::size_t>(std::max<fortran_integer>(messg_len, 0)));
  while (!msg.empty() && msg.back() == ' ') msg.remove_suffix(1);

  auto emit = [&](std::string_view piece) {
    const std::string record = head + std::string(piece);
    for (fortran_integer u = 0; u < nunit; ++u) write_unit(units[u], record);
  };
  if (msg.empty()) {
    emit(" ");
    return 0;
  }

  // Positions below are 0-based offsets into msg; next is the first character not yet printed.
  // A piece that must be cut is cut after the last blank within the wrap length (that blank is
  // dropped), or hard at the wrap length when the piece has no blank.
  auto cut_at_blank = [&](std::size_t next, std::size_t& length) {
    for (std::size_t i = length; i >= 1; --i) {
      if (msg[next + i] == ' ') {
        length = i;
        return std::size_t{1};
      }
    }
    return std::size_t{0};
  };
  std::size_t next = 0;
  while (next < msg.size()) {
    const std::size_t remaining = msg.size() - next;
    const std::size_t marker = msg.substr(next).find("$$");
    std::size_t length = 0, skip = 0;
    if (marker == 0) {
      next += 2;  // a break right here prints no empty line
      continue;
    }
    if (marker == std::string_view::npos) {
      length = std::min(lwrap, remaining);
      if (length < remaining) skip = cut_at_blank(next, length);
    } else if (marker > lwrap) {
      length = lwrap;
      skip = cut_at_blank(next, length);
    } else {
      length = marker;
      skip = 2;
    }
    emit(msg.substr(next, length));
    next += length + skip;
  }
  return 0;
}

int xermsg_(const char* librar, const char* subrou, const char* messg, fortran_integer* nerr,
            fortran_integer* level, fortran_integer librar_len, fortran_integer subrou_len,
            fortran_integer messg_len) {
  if (*nerr < kMinErrorNumber || *nerr > kMaxErrorNumber || *nerr == 0 || *level < -1 ||
      *level > kLevelFatal) {
    print_framed(" ***",
                 "FATAL ERROR IN...$$ XERMSG -- INVALID ERROR NUMBER OR LEVEL$$ JOB ABORT DUE TO "
                 "FATAL ERROR.");
    xerhlt_(" ***XERMSG -- INVALID INPUT", 27);
  }
  auto name = [](const char* text, fortran_integer length) {
    return std::string(text, std::min(kMaxNameShown, static_cast<std::size_t>(
                                                         std::max<fortran_integer>(length, 0))));
  };
  print_framed(" ***", "MESSAGE FROM ROUTINE " + name(subrou, subrou_len) + " IN LIBRARY " +
                           name(librar, librar_len) + ".");
  std::string level_line = *level <= 0   ? "INFORMATIVE MESSAGE,"
                           : *level == 1 ? "POTENTIALLY RECOVERABLE ERROR,"
                                         : "FATAL ERROR,";
  level_line += *level == kLevelFatal ? " PROGRAM ABORTED." : " PROGRAM CONTINUES.";
  print_framed(" ***", level_line);
  print_framed(" *  ", std::string_view(messg, static_cast<std::size_t>(
                                                  std::max<fortran_integer>(messg_len, 0))));
  // The number loses the leading blanks of its I8 field; its last character always stays.
  const std::string number = f77::I(*nerr, 8);
  const std::size_t first = std::min(number.find_first_not_of(' '), std::size_t{7});
  print_framed(" *  ", "ERROR NUMBER = " + number.substr(first));
  print_framed(" *  ", " ");
  print_framed(" ***", "END OF MESSAGE");
  print_lines("    ", 0, " ", kMessageWrap);
  if (*level == kLevelFatal) {
    print_framed(" ***", "JOB ABORT DUE TO FATAL ERROR.");
    xerhlt_(" ", 1);
  }
  return 0;
}

}  // extern "C"
