// Swaybody's compiled functions on worked cases: frames from two vectors, vector length and
// normalisation, the resolve family and its derivatives, the scalar wrappers, the shape-name
// coder, the material packer and the gravity field; each with the pool mark after the call
// (an array result stays in the caller's frame, nothing else does) and the sqrt model error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "function_fixture.h"

namespace {

using namespace swaybody_test;

// Each expected frame has rows built as follows: the first is nx normalised, the third is nx × ny
// normalised, and the second is the third crossed with the first. For the 1e-10 case, nx (0, 1, 0)
// × ny (1, 0, 0) = (0, 0, -1), and (0, 0, -1) × (0, 1, 0) = (1, 0, 0). This gives the rows shown.
TEST_F(SwaybodyFunctions, FrameFromTwoVectors) {
  const double h = std::sqrt(0.5);
  struct Case {
    const char* what;
    std::vector<double> nx, ny;
    Rows rows;
  };
  // The cases show that the length threshold on nx is inclusive: a length of exactly 1e-10 is
  // normalised, while 9e-11 falls back to the x axis. When ny is parallel to nx, or is NaN, a
  // fixed axis takes its place. Neither case raises a model error.
  const Case cases[] = {
      {"axes of frame 1", {1, 0, 0}, {0, 1, 0}, kIdentity},
      {"nx without length", {0, 0, 0}, {0, 1, 0}, kIdentity},
      {"ny parallel to nx", {2, 0, 0}, {5, 0, 0}, kIdentity},
      {"both along z", {0, 0, 1}, {0, 0, 1}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
      {"nx of length exactly 1e-10 is normalised",
       {0, 1e-10, 0},
       {1, 0, 0},
       {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}},
      {"nx of length below 1e-10 is the x axis", {0, 9e-11, 0}, {0, 1, 0}, kIdentity},
      {"diagonal", {1, 1, 0}, {0, 1, 0}, {{h, h, 0}, {-h, h, 0}, {0, 0, 1}}},
      {"ny a NaN: a fixed axis replaces it", {1, 0, 0}, {kNaN, 0, 0}, kIdentity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The comparison uses a tolerance because normalising (1, 1, 0) gives sqrt(0.5) only up to
    // rounding.
    expectNear(values(fromNxy(c.nx, c.ny)), flat(c.rows));
    expectNoModelError();
  }
}

// A NaN in nx, unlike one in ny, reaches the square root. Every one of the nine entries comes back
// NaN, and the sqrt model error is recorded.
TEST_F(SwaybodyFunctions, FrameFromANaNDirectionIsAModelErrorAndNaN) {
  for (double v : values(fromNxy({kNaN, 0, 0}, {0, 1, 0}))) EXPECT_TRUE(std::isnan(v));
  expectSqrtModelError();
}

// The arguments to checkedPool follow the kind of result. A scalar result is checked with 0, 0. An
// n-element array result is checked with n, 1.
TEST_F(SwaybodyFunctions, LengthAndNormalize) {
  struct LengthCase {
    std::vector<double> v;
    double length;
  };
  // An empty vector has length 0. A one-element vector has the absolute value of its entry as its
  // length.
  for (const LengthCase& c : {LengthCase{{3, 4}, 5.0}, LengthCase{{}, 0.0},
                              LengthCase{{1, 2, 2}, 3.0}, LengthCase{{-6}, 6.0}}) {
    const real_array_t v = vec(c.v);
    EXPECT_EQ(checkedPool(0, 0, [&] { return _Modelica_Math_Vectors_length(v); }), c.length);
  }
  expectNoModelError();

  struct NormalizeCase {
    std::vector<double> v;
    double eps;
    std::vector<double> result;
  };
  // The divisor is the larger of the length and eps. So (1e-12, 0) with eps 1e-10 becomes 1e-12 /
  // 1e-10 = 0.01 in its first entry. A zero vector stays zero. With eps 0, (0, 0, 2) becomes the
  // unit z vector.
  const NormalizeCase normalized[] = {{{3, 4}, 1e-10, {0.6, 0.8}},
                                      {{0, 0, 0}, 1e-10, {0, 0, 0}},
                                      {{1e-12, 0}, 1e-10, {0.01, 0}},
                                      {{0, 0, 2}, 0.0, {0, 0, 1}}};
  for (const NormalizeCase& c : normalized) {
    const real_array_t v = vec(c.v);
    const int n = static_cast<int>(c.v.size());
    expectNear(
        values(checkedPool(n, 1, [&] { return _Modelica_Math_Vectors_normalize(v, c.eps); }).targ1),
        c.result);
  }
  // eps 0 and a zero vector divide 0 by 0.
  for (double e : values(_Modelica_Math_Vectors_normalize(vec({0, 0}), 0.0).targ1))
    EXPECT_TRUE(std::isnan(e));
  // Dividing 0 by 0 gives NaN entries but leaves no model error behind.
  expectNoModelError();

  // A NaN entry reaches the square root inside the length, and that is reported as the sqrt model
  // error.
  EXPECT_TRUE(std::isnan(_Modelica_Math_Vectors_length(vec({1, kNaN}))));
  expectSqrtModelError();
}

// T turns frame 1 by 0.3 about z. resolve2 forms T·a, and resolve1 forms the transpose of T times
// a. The record forms and the plain-matrix forms must agree bit for bit.
TEST_F(SwaybodyFunctions, ResolveFamily) {
  const double c = std::cos(0.3), s = std::sin(0.3);
  const Rows T = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
  const std::vector<double> w = {0.5, -1.0, 2.0};
  const auto R = orientation(T, w);
  const real_array_t Tm = R.T;
  const real_array_t a = vec({1.0, 2.0, 3.0});
  const real_array_t da = vec({-0.5, 0.25, 4.0});

  // The sums are grouped as ((x + y) + z), with the zero terms kept, so that rounding matches the
  // functions and EXPECT_EQ can be exact.
  const std::vector<double> toFrame2 = {(c * 1.0 + s * 2.0) + 0.0 * 3.0,
                                        (-s * 1.0 + c * 2.0) + 0.0 * 3.0, 3.0};
  const std::vector<double> toFrame1 = {(c * 1.0 + -s * 2.0) + 0.0, (s * 1.0 + c * 2.0) + 0.0, 3.0};
  const auto r2 =
      checkedPool(3, 1, [&] { return _Modelica_Mechanics_MultiBody_Frames_resolve2(R, a); });
  EXPECT_EQ(values(r2.targ1), toFrame2);
  EXPECT_EQ(values(_Modelica_Mechanics_MultiBody_Frames_resolve1(R, a).targ1), toFrame1);
  EXPECT_EQ(
      values(_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_resolve2(Tm, a).targ1),
      toFrame2);
  EXPECT_EQ(
      values(_Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_resolve1(Tm, a).targ1),
      toFrame1);
  // Resolving into frame 2 and back returns a only up to rounding, so a tolerance is used here.
  expectNear(values(_Modelica_Mechanics_MultiBody_Frames_resolve1(R, r2.targ1).targ1), {1, 2, 3});

  // The derivatives against the formulas written with the functions above.
  const auto cross = [](const std::vector<double>& x, const std::vector<double>& y) {
    return std::vector<double>{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2],
                               x[0] * y[1] - x[1] * y[0]};
  };
  // The derivative of resolve2 is checked as T·da minus w × (T·a). Here turn holds w crossed with
  // the already resolved a.
  const std::vector<double> ofDa =
      values(_Modelica_Mechanics_MultiBody_Frames_resolve2(R, da).targ1);
  const std::vector<double> turn = cross(w, toFrame2);
  const auto d2 = checkedPool(
      3, 1, [&] { return _Modelica_Mechanics_MultiBody_Frames_Internal_resolve2__der(R, a, da); });
  EXPECT_EQ(values(d2.targ1),
            (std::vector<double>{ofDa[0] - turn[0], ofDa[1] - turn[1], ofDa[2] - turn[2]}));
  // The derivative of resolve1 is checked as the transpose of T applied to (w × a + da). It is
  // formed here through resolve1 on the summed vector b.
  const std::vector<double> wa = cross(w, {1.0, 2.0, 3.0});
  const real_array_t b = vec({wa[0] + -0.5, wa[1] + 0.25, wa[2] + 4.0});
  const auto d1 = checkedPool(
      3, 1, [&] { return _Modelica_Mechanics_MultiBody_Frames_Internal_resolve1__der(R, a, da); });
  EXPECT_EQ(values(d1.targ1), values(_Modelica_Mechanics_MultiBody_Frames_resolve1(R, b).targ1));
  expectNoModelError();
}

// The Orientation constructor hands back the same data pointers for T and w. It takes nothing from
// the pool, which is why the check is 0, 0.
TEST_F(SwaybodyFunctions, OrientationRecordAndScalarWrappers) {
  const real_array_t T = mat(kIdentity), w = vec({1, 2, 3});
  const auto R =
      checkedPool(0, 0, [&] { return _Modelica_Mechanics_MultiBody_Frames_Orientation(T, w); });
  EXPECT_EQ(R.T.data, T.data);
  EXPECT_EQ(R.w.data, w.data);
  EXPECT_EQ(R.T.ndims, 2);
  // The scalar wrappers must equal the standard library results exactly, not merely closely.
  EXPECT_EQ(checkedPool(0, 0, [] { return _Modelica_Math_sin(0.5); }), std::sin(0.5));
  EXPECT_EQ(checkedPool(0, 0, [] { return _Modelica_Math_cos(0.5); }), std::cos(0.5));
  EXPECT_EQ(checkedPool(0, 0, [] { return _Modelica_Math_atan2(1.0, -1.0); }),
            std::atan2(1.0, -1.0));
  // The descriptor's path uses underscores while its name uses dots. The field names come in the
  // order T, w.
  EXPECT_STREQ(Modelica_Mechanics_MultiBody_Frames_Orientation__desc.path,
               "Modelica_Mechanics_MultiBody_Frames_Orientation");
  EXPECT_STREQ(Modelica_Mechanics_MultiBody_Frames_Orientation__desc.name,
               "Modelica.Mechanics.MultiBody.Frames.Orientation");
  EXPECT_STREQ(Modelica_Mechanics_MultiBody_Frames_Orientation__desc.fieldNames[0], "T");
  EXPECT_STREQ(Modelica_Mechanics_MultiBody_Frames_Orientation__desc.fieldNames[1], "w");
}

// Names are matched exactly and by case. A capital letter, a prefix, an extension or the empty
// string all give 1.2 instead of a shape code.
TEST_F(SwaybodyFunctions, ShapeCodes) {
  struct Case {
    const char* name;
    double code;
  };
  const Case cases[] = {{"box", 101},    {"sphere", 102}, {"cylinder", 103}, {"pipecylinder", 110},
                        {"cone", 104},   {"pipe", 105},   {"beam", 106},     {"gearwheel", 108},
                        {"spring", 111}, {"Box", 1.2},    {"boxes", 1.2},    {"gear", 1.2},
                        {"", 1.2},       {"cyl", 1.2}};
  for (const Case& c : cases) {
    EXPECT_EQ(
        checkedPool(0, 0,
                    [&] {
                      return _Modelica_Mechanics_MultiBody_Visualizers_Advanced_Shape_PackShape(
                          c.name);
                    }),
        c.code)
        << c.name;
  }
}

TEST_F(SwaybodyFunctions, MaterialPacking) {
  struct Case {
    double r, g, b, spec, packed;
  };
  const double body = 0.501960784313725, gravity = 0.901960784313726;
  // The cases fit a packing where each of r, g and b becomes floor(99·x) and spec becomes
  // floor(9·x), clamped, and these are weighted by 1e5, 1e3, 10 and 1. For example, (0.5, 0.5,
  // 0.5, 0.5) gives 49·1e5 + 49·1e3 + 49·10 + 4 = 4949494.
  const Case cases[] = {
      {1, 1, 1, 1, 9999999},
      {0, 0, 0, 0, 0},
      {0, body, 1, 0.7, 49996},       // the body's blue and specular coefficient
      {0, gravity, 0, 0, 89000},      // the gravity arrow's green
      {1, 0, 0, 0.7, 9900006},        // the joint's red
      {5, -3, 2, 7, 9900999},         // above 1 packs as 1, below 0.005 as 0
      {0.005, 0.0049, 1, 0.05, 990},  // 0.005 is not clamped and gives 0; 0.05 gives 0
      {0.5, 0.5, 0.5, 0.5, 4949494},
      {kNaN, 1, kNaN, kNaN, 99000},  // NaN counts as below the low threshold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        checkedPool(0, 0,
                    [&] {
                      return _Modelica_Mechanics_MultiBody_Visualizers_Advanced_Shape_PackMaterial(
                          c.r, c.g, c.b, c.spec);
                    }),
        c.packed)
        << c.r << " " << c.g << " " << c.b << " " << c.spec;
  }
}

// Kind 2 returns the field unchanged. Kind 3 returns -mue/|r|² along r/|r|: for r = (3, 0, 4) and
// mue 25, this is -1 · (0.6, 0, 0.8). Kinds 0, 1 and 4 give zero.
TEST_F(SwaybodyFunctions, GravityKinds) {
  struct Case {
    const char* what;
    std::vector<double> r;
    int kind;
    double mue;
    std::vector<double> g;
  };
  const std::vector<double> field = {0.5, -9.81, 2.0};
  const Case cases[] = {
      {"uniform: the field itself", {7, 8, 9}, 2, 1e9, field},
      {"point gravity below the origin", {0, -2, 0}, 3, 4, {0, 1, 0}},
      {"point gravity off the axes", {3, 0, 4}, 3, 25, {-0.6, 0, -0.8}},
      {"no field (1)", {1, 2, 3}, 1, 4, {0, 0, 0}},
      {"no field (0)", {1, 2, 3}, 0, 4, {0, 0, 0}},
      {"no field (4)", {1, 2, 3}, 4, 4, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const real_array_t r = vec(c.r), g = vec(field);
    const auto result = checkedPool(3, 1, [&] {
      return _Modelica_Mechanics_MultiBody_Parts_Body_world____gravityAcceleration(r, c.kind, g,
                                                                                   c.mue);
    });
    expectNear(values(result.targ1), c.g);
    // The result is fresh storage even when it equals the field, never the input array itself.
    EXPECT_NE(result.targ1.data, g.data);
  }
  expectNoModelError();

  // At the origin point gravity is 0/0, with no model error; a NaN position is one.
  for (double e : values(_Modelica_Mechanics_MultiBody_Parts_Body_world____gravityAcceleration(
                             vec({0, 0, 0}), 3, vec(field), 4.0)
                             .targ1))
    EXPECT_TRUE(std::isnan(e));
  // At the origin, point gravity divides zero by zero. This gives NaN entries, but no model error
  // is recorded because the square root of zero is valid.
  expectNoModelError();
  // A NaN coordinate reaches the square root of |r|², and that does raise the sqrt model error.
  _Modelica_Mechanics_MultiBody_Parts_Body_world____gravityAcceleration(vec({kNaN, 0, 1}), 3,
                                                                        vec(field), 4.0);
  expectSqrtModelError();
}

}  // namespace
