// Machine constants, the DASRT message writer and the framed message handler: exact lines on
// standard output, and the fatal paths that stop the run with status 0.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dassl_aux.h"
#include "test_dassl_support.h"

namespace {

using dassl_test::captured_stdout;
using dassl_test::stopped_output;

// Passes the message length both as NMES and as the trailing length argument. NERR is fixed at 1.
void call_xerrwv(const std::string& msg, fortran_integer level, fortran_integer ni,
                 fortran_integer i1, fortran_integer i2, fortran_integer nr, double r1, double r2) {
  fortran_integer nmes = static_cast<fortran_integer>(msg.size()), nerr = 1;
  xerrwv_(msg.data(), &nmes, &nerr, &level, &ni, &i1, &i2, &nr, &r1, &r2, nmes);
}

std::string xerrwv(const std::string& msg, fortran_integer level, fortran_integer ni,
                   fortran_integer i1, fortran_integer i2, fortran_integer nr, double r1,
                   double r2) {
  return captured_stdout([&] { call_xerrwv(msg, level, ni, i1, i2, nr, r1, r2); });
}

// The trailing 6 and 6 are the lengths of the library and routine names, followed by the message
// length.
void call_xermsg(const std::string& msg, fortran_integer nerr, fortran_integer level) {
  xermsg_("SLATEC", "DDASSL", msg.data(), &nerr, &level, 6, 6,
          static_cast<fortran_integer>(msg.size()));
}

std::string xermsg(const std::string& msg, fortran_integer nerr, fortran_integer level) {
  return captured_stdout([&] { call_xermsg(msg, nerr, level); });
}

// NPREF is -1 and the prefix length is passed as a trailing argument. The expected outputs below
// show the whole prefix printed before each line.
std::string xerprn(const std::string& prefix, const std::string& msg, fortran_integer nwrap) {
  return captured_stdout([&] {
    fortran_integer npref = -1;
    xerprn_(prefix.data(), &npref, msg.data(), &nwrap, static_cast<fortran_integer>(prefix.size()),
            static_cast<fortran_integer>(msg.size()));
  });
}

TEST(Daux, MachineConstants) {
  // Each of these three arguments returns 2^-52, the double epsilon.
  for (fortran_integer i : {0, 1, 4}) EXPECT_EQ(d1mach_(&i), 2.220446049250313e-16);
  struct Case { fortran_integer i, value; };
  // 2147483647 is 2^31 - 1. 53, -1021 and 1024 are the IEEE double digit count and exponent
  // limits.
  for (const Case c : {Case{1, 5}, Case{2, 6}, Case{4, 6}, Case{5, 32}, Case{6, 1},
                       Case{9, 2147483647}, Case{14, 53}, Case{15, -1021}, Case{16, 1024}}) {
    fortran_integer i = c.i;
    EXPECT_EQ(i1mach_(&i), c.value) << "I = " << c.i;
  }
}

TEST(Daux, I1machOutOfBoundsStopsTheRun) {
  // Only 1..16 are accepted, so 0 and 17 stop the run after the index is printed right-aligned in
  // ten columns.
  for (fortran_integer bad : {0, 17}) {
    fortran_integer i = bad;
    EXPECT_EQ(stopped_output([&] { i1mach_(&i); }),
              " I1MACH - I OUT OF BOUNDS" + std::string(bad == 0 ? "         0" : "        17") + "\n");
  }
}

// NI and NR say how many of I1, I2 and R1, R2 are printed below the message.
TEST(Daux, XerrwvInsertLines) {
  EXPECT_EQ(xerrwv("DASSL--  NEQ (=I1) .LE. 0", 0, 1, -33, 0, 0, 0, 0),
            " DASSL--  NEQ (=I1) .LE. 0\n      In above message,  I1 =       -33\n");
  EXPECT_EQ(xerrwv("X", 0, 2, 60, 59, 0, 0, 0),
            " X\n      In above message,  I1 =        60   I2 =        59\n");
  // With a three-digit exponent the 'E' gives way to the sign, as in ".1000000000000+101".
  EXPECT_EQ(xerrwv("X", 0, 0, 0, 0, 1, 1e100, 0),
            " X\n      In above message,  R1 =   .1000000000000+101\n");
  // With two reals the heading shortens to "In above," and R2 carries a minus sign.
  EXPECT_EQ(xerrwv("X", 0, 0, 0, 0, 2, 1.0, -0.5),
            " X\n      In above,  R1 =   .1000000000000E+01   R2 =  -.5000000000000E+00\n");
  // Level 1 with no values prints the text alone.
  EXPECT_EQ(xerrwv("ONLY", 1, 0, 0, 0, 0, 0, 0), " ONLY\n");
  // Long texts continue on lines of 80 characters; NMES limits what is printed.
  const std::string text(100, 'a');
  // 100 characters print as a line of 80 followed by a line of 20.
  EXPECT_EQ(xerrwv(text, 0, 0, 0, 0, 0, 0, 0),
            " " + std::string(80, 'a') + "\n " + std::string(20, 'a') + "\n");
  // NMES = 3 is smaller than the 6-character string, so only "ABC" is printed.
  EXPECT_EQ(captured_stdout([] {
              fortran_integer nmes = 3, nerr = 1, level = 0, zero = 0;
              double r = 0.0;
              xerrwv_("ABCDEF", &nmes, &nerr, &level, &zero, &zero, &zero, &zero, &r, &r, 6);
            }),
            " ABC\n");
}

// The text is printed first, and then level 2 ends the run.
TEST(Daux, XerrwvLevelTwoStopsTheRun) {
  EXPECT_EQ(stopped_output([] { call_xerrwv("FATAL", 2, 0, 0, 0, 0, 0, 0); }), " FATAL\n");
}

TEST(Daux, XermsgPrintsTheFramedMessage) {
  // Builds the same 21-character NEQ message that DDASSL prints for error number 2.
  const std::string msg = "NEQ = " + std::string(7, ' ') + "0" + " .LE. 0";
  ASSERT_EQ(msg.size(), 21u);
  // Level 1 gives the recoverable line, and the single text line is framed by seven lines in all.
  EXPECT_EQ(ksv_test::lines(xermsg(msg, 2, 1)),
            (std::vector<std::string>{" ***MESSAGE FROM ROUTINE DDASSL IN LIBRARY SLATEC.",
                                      " ***POTENTIALLY RECOVERABLE ERROR, PROGRAM CONTINUES.",
                                      " *  NEQ =        0 .LE. 0", " *  ERROR NUMBER = 2", " *   ",
                                      " ***END OF MESSAGE", " "}));
  // Level 0 is informative, and a negative error number is accepted.
  const auto info = ksv_test::lines(xermsg("X", -999, 0));
  EXPECT_EQ(info[1], " ***INFORMATIVE MESSAGE, PROGRAM CONTINUES.");
  EXPECT_EQ(info[3], " *  ERROR NUMBER = -999");
  // Level -1 and an eight-digit number are accepted. The nine-digit 100000000 below is rejected.
  EXPECT_EQ(ksv_test::lines(xermsg("X", 99999999, -1))[3], " *  ERROR NUMBER = 99999999");
}

TEST(Daux, FatalAndInvalidMessagesStopTheRun) {
  // Level 2 adds the job-abort line after the frame and then stops the run.
  EXPECT_EQ(ksv_test::lines(stopped_output([] { call_xermsg("BAD", 5, 2); })),
            (std::vector<std::string>{" ***MESSAGE FROM ROUTINE DDASSL IN LIBRARY SLATEC.",
                                      " ***FATAL ERROR, PROGRAM ABORTED.", " *  BAD",
                                      " *  ERROR NUMBER = 5", " *   ", " ***END OF MESSAGE", " ",
                                      " ***JOB ABORT DUE TO FATAL ERROR."}));
  // An error number of 0, a level of 3 and a nine-digit number each get the short invalid-call
  // message in place of the frame.
  for (auto [nerr, level] : {std::pair{0, 1}, std::pair{1, 3}, std::pair{100000000, 1}}) {
    // Init-captures copy the structured bindings, which a lambda cannot capture by name before
    // C++20.
    EXPECT_EQ(stopped_output([nerr = nerr, level = level] { call_xermsg("X", nerr, level); }),
              " ***FATAL ERROR IN...\n"
              " *** XERMSG -- INVALID ERROR NUMBER OR LEVEL\n"
              " *** JOB ABORT DUE TO FATAL ERROR.\n")
        << nerr << " " << level;
  }
  // A rejected unit count leaves the table as it was.
  xeruni_ = {1, {0, 0, 0, 0, 0}};
  // Six units are refused with a fatal message.
  const auto lines = ksv_test::lines(stopped_output([] {
    std::vector<fortran_integer> units(6, 6);
    fortran_integer n = 6;
    xsetua_(units.data(), &n);
  }));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], " ***MESSAGE FROM ROUTINE XSETUA IN LIBRARY SLATEC.");
  EXPECT_EQ(lines[2], " *  INVALID NUMBER OF UNITS, N =        6");
  EXPECT_EQ(lines[7], " ***JOB ABORT DUE TO FATAL ERROR.");
  // The refused call leaves the one-unit table set just before it untouched.
  EXPECT_EQ(xeruni_.nunit, 1);
  EXPECT_EQ(xeruni_.iunit[0], 0);
  // The call stops the run and prints nothing. The 7 is the string's length argument.
  EXPECT_EQ(stopped_output([] { xerhlt_("ignored", 7); }), "");
}

TEST(Daux, XerprnBreaksLines) {
  // A 72-character line followed by "$$" and more text: no empty line between.
  const std::string full(72, 'x');
  // "$$" forces a new line, and no empty line appears after the full 72-character line.
  EXPECT_EQ(xerprn(" *  ", full + "$$next", 72), " *  " + full + "\n *  next\n");
  // A word longer than the wrap length is cut hard.
  EXPECT_EQ(xerprn(" ***", std::string(20, 'w'), 16),
            " ***" + std::string(16, 'w') + "\n ***" + std::string(4, 'w') + "\n");
  // Breaks fall on the last blank within the wrap length; that blank is dropped.
  EXPECT_EQ(xerprn("> ", "aaaa bbbb cccc dddd eeee", 16), "> aaaa bbbb cccc\n> dddd eeee\n");
  // Blanks after a "$$" stay; empty and blank messages print the prefix and one blank.
  EXPECT_EQ(xerprn("p", "one$$ two", 72), "pone\np two\n");
  // An empty message prints the prefix followed by one blank.
  EXPECT_EQ(xerprn(" *  ", "", 72), " *   \n");
  // An all-blank message prints the same single-blank line as an empty one.
  EXPECT_EQ(xerprn(" *  ", "    ", 72), " *   \n");
}

TEST(Daux, UnitTableDefaultsToOneStandardUnit) {
  // An empty table is reported as one unit, unit 0, and nunit is written back as 1.
  xeruni_ = {0, {0, 0, 0, 0, 0}};
  fortran_integer units[5] = {9, 9, 9, 9, 9}, n = 0;
  xgetua_(units, &n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(units[0], 0);
  EXPECT_EQ(xeruni_.nunit, 1);
  // Two units: every line goes to both (unit 6 is standard output).
  fortran_integer two_units[2] = {6, 0}, count = 2;
  // Units 6 and 0 both reach standard output, so each line is printed twice.
  xsetua_(two_units, &count);
  EXPECT_EQ(xerprn("", "twice", 72), "twice\ntwice\n");
  fortran_integer one = 1;
  // Leaves a single unit, the first entry 6, so later messages print once.
  xsetua_(two_units, &one);
}

}  // namespace
