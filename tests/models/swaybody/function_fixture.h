/* Test fixture for Swaybody's compiled functions: pool arrays built from values and read back,
 * orientation records, the pool's growth over a call, and the model error a call records. */
#ifndef SWAYBODY_FUNCTION_FIXTURE_H
#define SWAYBODY_FUNCTION_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Swaybody_functions.h"
#include "simulation_events.h"

namespace swaybody_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Rows = std::vector<std::vector<double>>;

// The model error that the last failed check recorded.
inline void expectModelError(const std::string& message, const ksv_fileInfo& where) {
  EXPECT_EQ(terminationAssert, 1);
  EXPECT_EQ(TermMsg, message);
  EXPECT_STREQ(TermInfo.filename, where.filename);
  EXPECT_EQ(TermInfo.lineStart, where.lineStart);
  EXPECT_EQ(TermInfo.colStart, where.colStart);
  EXPECT_EQ(TermInfo.lineEnd, where.lineEnd);
  EXPECT_EQ(TermInfo.colEnd, where.colEnd);
  EXPECT_EQ(TermInfo.readonly, where.readonly);
}

// The same doubles, bit for bit: the sign of a zero counts, and a NaN equals a NaN.
inline bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}
inline void expectBitwise(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i)
    EXPECT_TRUE(sameBits(actual[i], expected[i]))
        << i << ": " << actual[i] << " != " << expected[i];
}

class SwaybodyFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    terminationAssert = 0;
    TermInfo = {"somewhere", 1, 2, 3, 4, 1};
    setTermMsg("");
    outer = get_memory_state();
  }
  void TearDown() override {
    restore_memory_state(outer);
    terminationAssert = 0;
    setTermMsg("");
  }

  // A pool vector of the values, or a matrix of the rows.
  static real_array_t vec(const std::vector<double>& v) {
    real_array_t a;
    alloc_real_array(&a, 1, static_cast<int>(v.size()));
    std::copy(v.begin(), v.end(), static_cast<double*>(a.data));
    return a;
  }
  static real_array_t mat(const Rows& rows) {
    real_array_t a;
    alloc_real_array(&a, 2, static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
    double* p = static_cast<double*>(a.data);
    for (const auto& row : rows) p = std::copy(row.begin(), row.end(), p);
    return a;
  }
  static std::vector<double> values(const real_array_t& a) {
    const double* p = static_cast<const double*>(a.data);
    return std::vector<double>(p, p + base_array_nr_of_elements(&a));
  }
  static integer_array_t ivec(const std::vector<modelica_integer>& v) {
    integer_array_t a;
    alloc_integer_array(&a, 1, static_cast<int>(v.size()));
    std::copy(v.begin(), v.end(), static_cast<modelica_integer*>(a.data));
    return a;
  }
  static Modelica_Mechanics_MultiBody_Frames_Orientation orientation(const Rows& T,
                                                                     const std::vector<double>& w) {
    return _Modelica_Mechanics_MultiBody_Frames_Orientation(mat(T), vec(w));
  }

  // Runs f and checks the pool afterwards: grown by the result blocks of `reals` elements
  // and `dims` extents, or (both 0) unchanged.
  template <typename F>
  auto checkedPool(int reals, int dims, F f) {
    const state before = get_memory_state();
    auto result = f();
    const state after = get_memory_state();
    EXPECT_EQ(after.real_buffer_ptr, before.real_buffer_ptr + reals);
    EXPECT_EQ(after.size_buffer_ptr, before.size_buffer_ptr + dims);
    EXPECT_EQ(after.integer_buffer_ptr, before.integer_buffer_ptr);
    EXPECT_EQ(after.index_buffer_ptr, before.index_buffer_ptr);
    EXPECT_EQ(after.char_buffer_ptr, before.char_buffer_ptr);
    return result;
  }
  real_array_t fromNxy(const std::vector<double>& nx, const std::vector<double>& ny) {
    const real_array_t x = vec(nx), y = vec(ny);
    return checkedPool(
               9, 2,
               [&] {
                 return _Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_from__nxy(x, y);
               })
        .targ1;
  }
  void expectNoModelError() {
    EXPECT_EQ(terminationAssert, 0);
    EXPECT_EQ(TermMsg, "");
  }
  void expectSqrtModelError() {
    expectModelError("Model error: Argument of sqrt should be >= 0", {"", 0, 0, 0, 0, 0});
  }

  state outer{};
};

inline void expectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                       double tol = 1e-15) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tol) << i;
}

inline const Rows kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

inline std::vector<double> flat(const Rows& rows) {
  std::vector<double> out;
  for (const auto& row : rows) out.insert(out.end(), row.begin(), row.end());
  return out;
}

}  // namespace swaybody_test

#endif
