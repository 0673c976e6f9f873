// Swaybody's compiled quaternion and rotation functions on worked cases: the quaternion of a
// matrix with its branches, ties and signs, composition, angular velocities and residues,
// elementary and planar rotations, orientations from axis sequences and their angles back
// (with the sequence check), and orientations from and to quaternions; with the pool's growth.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "function_fixture.h"

namespace {

using namespace swaybody_test;
using Orientation = Modelica_Mechanics_MultiBody_Frames_Orientation;

const double kPi = std::acos(-1.0);
// Source position that the sequence check reports, in ksv_fileInfo order: filename, lineStart,
// colStart, lineEnd, colEnd, readonly; the refused-sequence loop passes it to expectModelError.
const ksv_fileInfo kSequenceCheck = {
    "libraries/Modelica 3.1/Mechanics/MultiBody/Frames", 450, 5, 451, 53, 0};

// Row-major 3x3 product a*b: entry (i, j) dots row i of a with column j of b. The last two terms
// are added first, which fixes the rounding order; this matters because composed rotations are
// compared with EXPECT_EQ, not within a tolerance.
Rows product(const Rows& a, const Rows& b) {
  Rows p(3, std::vector<double>(3));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      p[i][j] = a[i][0] * b[0][j] + (a[i][1] * b[1][j] + a[i][2] * b[2][j]);
  return p;
}

// Rotation about z in the matrix form the library uses. For angle -pi/2 it has c = 0 and s = -1,
// so it maps {1, 0, 0} to {0, 1, 0}; the resolve2 check at the end of ElementaryAndPlanarRotations
// confirms this.
Rows zRotation(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
}

// Each helper packs its inputs into runtime arrays, runs one compiled function through
// checkedPool, and unpacks the result. The two counts are the pool growth checkedPool expects: the
// number of result values, then 2 for each 3x3 matrix and 1 for each vector, as the calls here
// pair them.
class SwaybodyRotations : public SwaybodyFunctions {
 protected:
  // Quaternion of T. The guess picks the sign: a result pointing away from it is negated as a
  // whole. Four values in one vector.
  std::vector<double> fromT(const Rows& T, const std::vector<double>& guess) {
    const real_array_t t = mat(T), g = vec(guess);
    return values(checkedPool(4, 1, [&] {
                    return _Modelica_Mechanics_MultiBody_Frames_Quaternions_from__T(t, g);
                  }).targ1);
  }
  // A record result: its matrix and vector stay in the caller's frame.
  template <typename F>
  Orientation record(F f) {
    // One 3x3 matrix (9 values, count 2) plus one 3-vector (3 values, count 1).
    return checkedPool(9 + 3, 2 + 1, f);
  }
  // Three angles that rebuild R by rotating about the axes in sequence; guess steers the first
  // angle where more than one value fits.
  std::vector<double> angles(const Orientation& R, const std::vector<modelica_integer>& sequence,
                             double guess) {
    const integer_array_t seq = ivec(sequence);
    return values(checkedPool(3, 1, [&] {
                    return _Modelica_Mechanics_MultiBody_Frames_axesRotationsAngles(R, seq, guess);
                  }).targ1);
  }
  // Orientation built from three axis rotations, with their angles a and the angles' derivatives
  // der, which make up w.
  Orientation axesRotations(const std::vector<modelica_integer>& sequence,
                            const std::vector<double>& a, const std::vector<double>& der) {
    const integer_array_t seq = ivec(sequence);
    const real_array_t av = vec(a), dv = vec(der);
    return record([&] { return _Modelica_Mechanics_MultiBody_Frames_axesRotations(seq, av, dv); });
  }
  // Returns the raw array rather than values, so it can also be passed to resolve2 and reshaped by
  // rows.
  real_array_t axisRotation(modelica_integer axis, double angle) {
    return checkedPool(
               9, 2,
               [&] {
                 return _Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_axisRotation(
                     axis, angle);
               })
        .targ1;
  }
};

TEST_F(SwaybodyRotations, QuaternionFromMatrix) {
  // 1 + trace next to the limit 0.04 (it cannot equal the double 0.04), with c2 = c3 the
  // largest candidates: just below, a tie, so the third; just above, the scalar part.
  const double aboveLimit = 0.04 - 1.0;
  // The next double below aboveLimit toward -1, so 1 + trace falls just under 0.04; the two
  // asserts check that both limits lie on their intended sides after rounding.
  const double belowLimit = std::nextafter(aboveLimit, -1.0);
  ASSERT_GT(aboveLimit + 1.0, 0.04);
  ASSERT_LT(belowLimit + 1.0, 0.04);
  struct Case {
    const char* what;
    Rows T;
    std::vector<double> guess, Q;
  };
  // The second case shows that a guess with scalar part -1 negates the whole result, so the zeros
  // come back as -0.0. The below-limit case has T11 about -0.96, so its third part is sqrt(1.96) *
  // 0.5 = 0.7.
  const Case cases[] = {
      {"identity", kIdentity, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {"identity against the opposite guess", kIdentity, {0, 0, 0, -1}, {-0.0, -0.0, -0.0, -1}},
      {"half turn about x (first)",
       {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
       {0, 0, 0, 1},
       {1, 0, 0, 0}},
      {"half turn about y (second)",
       {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
       {0, 0, 0, 1},
       {0, 1, 0, 0}},
      {"half turn about z (third)",
       {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
       {0, 0, 0, 1},
       {0, 0, 1, 0}},
      {"tie of the first two: the third, which is 0",
       {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
       {0, 0, 0, 1},
       {kNaN, kNaN, 0, kNaN}},
      {"1 + trace just below 0.04",
       {{belowLimit, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       {0, 0, 0, 1},
       {0, 0, std::sqrt(1.0 + -belowLimit) * 0.5, 0}},
      {"1 + trace above 0.04",
       {{aboveLimit, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       {0, 0, 0, 1},
       {0, 0, 0, std::sqrt(aboveLimit + 1.0) * 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Compared bitwise, so the sign of each zero and the place of each NaN count.
    expectBitwise(fromT(c.T, c.guess), c.Q);
  }
  // None of these cases raises a model error, including the tie whose other three parts are NaN.
  expectNoModelError();

  // Turns by 3 rad: 1 + trace = 2 + 2 cos 3 lies below 0.04, so each takes its axis's branch,
  // where the scalar part cos 1.5 is not 0.
  const double c = std::cos(3.0), s = std::sin(3.0), half = std::sin(1.5), scalar = std::cos(1.5);
  const std::vector<double> guess = {0, 0, 0, 1};
  const Case turns[] = {
      {"3 rad about x (first)", {{1, 0, 0}, {0, c, s}, {0, -s, c}}, guess, {half, 0, 0, scalar}},
      {"3 rad about y (second)", {{c, 0, -s}, {0, 1, 0}, {s, 0, c}}, guess, {0, half, 0, scalar}},
      {"3 rad about z (third)", zRotation(3.0), guess, {0, 0, half, scalar}},
  };
  for (const Case& t : turns) {
    SCOPED_TRACE(t.what);
    // Within a tolerance, since sqrt and division round away from the exact half-angle values.
    expectNear(fromT(t.T, t.guess), t.Q);
  }

  // A rotation about z by 0.3 and back through its quaternion.
  const std::vector<double> q = fromT(zRotation(0.3), {0, 0, 0, 1});
  // Half of 0.3 is 0.15, so the vector part is sin 0.15 about z and the scalar part is cos 0.15.
  expectNear(q, {0, 0, std::sin(0.15), std::cos(0.15)});
  const real_array_t Q = vec(q), noTurn = vec({0, 0, 0});
  // A zero angular velocity; only T is compared, which gives a round trip from matrix to
  // quaternion and back.
  const Orientation R =
      record([&] { return _Modelica_Mechanics_MultiBody_Frames_from__Q(Q, noTurn); });
  expectNear(values(R.T), flat(zRotation(0.3)));

  // A chosen candidate that is NaN is a sqrt model error.
  for (double e : fromT({{kNaN, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0, 1}))
    EXPECT_TRUE(std::isnan(e));
  expectSqrtModelError();
}

TEST_F(SwaybodyRotations, CompositionVelocitiesAndResidues) {
  const Rows A = zRotation(0.3),
             B = {{1, 0, 0}, {0, std::cos(0.5), std::sin(0.5)}, {0, -std::sin(0.5), std::cos(0.5)}};
  // Composes T1 with the relative rotation Trel and returns nine values.
  const auto compose = [&](const Rows& T1, const Rows& Trel) {
    const real_array_t t1 = mat(T1), trel = mat(Trel);
    return values(
        checkedPool(9, 2, [&] {
          return _Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_absoluteRotation(t1,
                                                                                              trel);
        }).targ1);
  };
  EXPECT_EQ(compose(kIdentity, B), flat(B));
  EXPECT_EQ(compose(A, kIdentity), flat(A));
  // The relative rotation is applied after T1, so the result is Trel * T1, bitwise equal to
  // product(B, A).
  EXPECT_EQ(compose(A, B), flat(product(B, A)));

  EXPECT_EQ(
      values(
          checkedPool(
              4, 1, [] { return _Modelica_Mechanics_MultiBody_Frames_Quaternions_nullRotation(); })
              .targ1),
      (std::vector<double>{0, 0, 0, 1}));

  // Angular velocity from a quaternion Q and its derivative D.
  const auto velocity = [&](const std::vector<double>& q, const std::vector<double>& d) {
    const real_array_t Q = vec(q), D = vec(d);
    return values(checkedPool(3, 1, [&] {
                    return _Modelica_Mechanics_MultiBody_Frames_Quaternions_angularVelocity2(Q, D);
                  }).targ1);
  };
  // With Q at rest, the result is twice D's vector part: {0.25, -1.5, 3} becomes {0.5, -3, 6}. D's
  // fourth entry plays no part here.
  EXPECT_EQ(velocity({0, 0, 0, 1}, {0.25, -1.5, 3, 0}), (std::vector<double>{0.5, -3, 6}));
  // About z at rate 2: Q = {0, 0, sin(phi/2), cos(phi/2)}, D its derivative.
  const double h = 0.4;
  expectNear(velocity({0, 0, std::sin(h), std::cos(h)}, {0, 0, std::cos(h), -std::sin(h)}),
             {0, 0, 2});

  const auto residue = [&](const Rows& T1, const Rows& T2) {
    // The two records get unrelated w vectors, so a zero residue shows that w does not enter the
    // constraint in these cases.
    const Orientation R1 = orientation(T1, {9, 9, 9}), R2 = orientation(T2, {-9, 0, 1});
    return values(checkedPool(3, 1, [&] {
                    return _Modelica_Mechanics_MultiBody_Frames_Orientation_equalityConstraint(R1,
                                                                                               R2);
                  }).targ1);
  };
  EXPECT_EQ(residue(kIdentity, kIdentity), (std::vector<double>{0, 0, 0}));
  expectNear(residue(A, A), {0, 0, 0});
  // The third entry is atan2(sin 0.2, 1), about 0.196, not the angle 0.2 itself.
  expectNear(residue(kIdentity, zRotation(0.2)), {0, 0, std::atan2(std::sin(0.2), 1.0)});

  // Residue of the unit-length condition: Q.Q - 1. Zero gives -1, and {1, 1, 1, 1} gives 4 - 1 =
  // 3.
  const auto unitResidue = [&](const std::vector<double>& q) {
    const real_array_t Q = vec(q);
    return values(checkedPool(1, 1, [&] {
                    return _Modelica_Mechanics_MultiBody_Frames_Quaternions_orientationConstraint(
                        Q);
                  }).targ1);
  };
  EXPECT_EQ(unitResidue({0, 0, 0, 1}), (std::vector<double>{0}));
  EXPECT_EQ(unitResidue({0, 0, 0, 0}), (std::vector<double>{-1}));
  EXPECT_EQ(unitResidue({1, 1, 1, 1}), (std::vector<double>{3}));
  expectNoModelError();
}

TEST_F(SwaybodyRotations, ElementaryAndPlanarRotations) {
  EXPECT_EQ(values(axisRotation(1, 0.0)), flat(kIdentity));
  // Any axis number outside 1..3 gives the same matrix as the z axis.
  for (modelica_integer other : {0, 5, -1})
    EXPECT_EQ(values(axisRotation(other, 0.7)), values(axisRotation(3, 0.7))) << other;
  const double c = std::cos(0.7), s = std::sin(0.7);
  EXPECT_EQ(values(axisRotation(2, 0.7)), flat({{c, 0, -s}, {0, 1, 0}, {s, 0, c}}));
  EXPECT_EQ(values(axisRotation(3, 0.7)), flat(zRotation(0.7)));

  struct AxisCase {
    modelica_integer axis;
    std::vector<double> unit;
  };
  // axis() maps numbers outside 1..3, here 0 and 7, to the z unit vector.
  for (const AxisCase& a : {AxisCase{1, {1, 0, 0}}, AxisCase{2, {0, 1, 0}}, AxisCase{3, {0, 0, 1}},
                            AxisCase{0, {0, 0, 1}}, AxisCase{7, {0, 0, 1}}})
    EXPECT_EQ(
        values(checkedPool(3, 1, [&] { return _Modelica_Mechanics_MultiBody_Frames_axis(a.axis); })
                   .targ1),
        a.unit);

  // Rotation by angle about the axis e; e is used as given.
  const auto planar = [&](const std::vector<double>& e, double angle) {
    const real_array_t ev = vec(e);
    return values(
        checkedPool(9, 2, [&] {
          return _Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_planarRotation(ev,
                                                                                            angle);
        }).targ1);
  };
  EXPECT_EQ(planar({0, 0, 1}, 0.7), values(axisRotation(3, 0.7)));
  EXPECT_EQ(planar({1, 0, 0}, 0.7), values(axisRotation(1, 0.7)));
  EXPECT_EQ(planar({0, 1, 0}, 0.7), values(axisRotation(2, 0.7)));
  // A non-unit axis is not normalised: about {0, 0, 2} by pi/2 the skew part doubles and the
  // last diagonal entry is e3*e3.
  const std::vector<double> skewed = planar({0, 0, 2}, kPi / 2);
  // Entry 0 is cos(pi/2), about 6e-17, hence the tolerance instead of an exact 0.
  EXPECT_NEAR(skewed[0], 0, 1e-15);
  EXPECT_NEAR(skewed[1], 2, 1e-15);
  EXPECT_NEAR(skewed[8], 4, 1e-15);

  const real_array_t e = vec({0, 0, 1});
  // Third argument is the angle's derivative, so w = e * 3.0 = {0, 0, 3}.
  const Orientation R =
      record([&] { return _Modelica_Mechanics_MultiBody_Frames_planarRotation(e, 0.7, 3.0); });
  EXPECT_EQ(values(R.T), values(axisRotation(3, 0.7)));
  // The record's arrays outlive further allocations of the caller.
  const real_array_t later = vec({-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1});
  EXPECT_EQ(values(R.w), (std::vector<double>{0, 0, 3}));
  EXPECT_EQ(values(R.T), values(axisRotation(3, 0.7)));
  EXPECT_NE(later.data, R.w.data);

  struct AngleCase {
    std::vector<double> e, va, vb;
    double angle;
  };
  // With e = z, turning {1, 0, 0} to {0, 1, 0} is -pi/2 in this sign convention, matching
  // zRotation.
  const AngleCase angleCases[] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, -kPi / 2},
      {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}, kPi / 2},
      {{0, 0, 1}, {1, 0, 0}, {1, 0, 0}, 0},
      {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, kPi},  // no axis: atan2(0, va.vb)
  };
  for (const AngleCase& a : angleCases) {
    const real_array_t ev = vec(a.e), va = vec(a.va), vb = vec(a.vb);
    // A scalar result, so the pool must not grow (0, 0); the result is compared exactly.
    EXPECT_EQ(
        checkedPool(
            0, 0,
            [&] { return _Modelica_Mechanics_MultiBody_Frames_planarRotationAngle(ev, va, vb); }),
        a.angle);
  }
  // The elementary rotation about z by -pi/2 indeed takes {1, 0, 0} to {0, 1, 0}.
  const real_array_t turned = _Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_resolve2(
                                  axisRotation(3, -kPi / 2), vec({1, 0, 0}))
                                  .targ1;
  // Within a tolerance, since cos(-pi/2) is not exactly 0.
  expectNear(values(turned), {0, 1, 0});
  expectNoModelError();
}

TEST_F(SwaybodyRotations, OrientationFromAxisSequences) {
  const std::vector<modelica_integer> sequences[] = {{1, 2, 3}, {3, 1, 3}, {2, 3, 1}};
  for (const std::vector<modelica_integer>& seq : sequences) {
    // Zero angles and rates give the identity and no angular velocity for each sequence.
    const Orientation R = axesRotations(seq, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(values(R.T), flat(kIdentity));
    EXPECT_EQ(values(R.w), (std::vector<double>{0, 0, 0}));
  }
  // Three turns about z add up.
  expectNear(values(axesRotations({3, 3, 3}, {0.1, 0.2, 0.4}, {0, 0, 0}).T), flat(zRotation(0.7)));

  // T = A3 A2 A1; w = a3 d3 + A3 (a2 d2) + A3 A2 (a1 d1).
  const real_array_t A1 = axisRotation(1, 0.1), A2 = axisRotation(2, 0.2),
                     A3 = axisRotation(3, 0.3);
  // Reshapes nine row-major values back into rows.
  const auto rows = [](const real_array_t& m) {
    const std::vector<double> v = values(m);
    return Rows{{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}};
  };
  const Rows T32 = product(rows(A3), rows(A2));
  const Orientation R = axesRotations({1, 2, 3}, {0.1, 0.2, 0.3}, {1, 2, 3});
  expectNear(values(R.T), flat(product(T32, rows(A1))));
  const auto times = [](const Rows& m, const std::vector<double>& v) {
    return std::vector<double>{m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
                               m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
                               m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
  };
  // Each rate times its unit axis: axis 2 with d2 = 2 is taken through A3; axis 1 with d1 = 1 is
  // taken through A3 A2.
  const std::vector<double> w2 = times(rows(A3), {0, 2, 0}), w1 = times(T32, {1, 0, 0});
  // The rate about the last axis, d3 = 3, adds to the z component directly.
  expectNear(values(R.w), {w2[0] + w1[0], w2[1] + w1[1], 3 + w2[2] + w1[2]});
}

TEST_F(SwaybodyRotations, AnglesOfAnAxisSequence) {
  // Identity matrix with zero angular velocity.
  const Orientation identity = orientation(kIdentity, {0, 0, 0});
  // The candidates for the first angle are pi and -0: -0 is nearer the guess 0; with the guess
  // pi/2 both are as near, and the tie goes to pi.
  expectBitwise(angles(identity, {1, 2, 3}, 0.0), {-0.0, 0, 0});
  EXPECT_EQ(angles(identity, {1, 2, 3}, kPi / 2)[0], kPi);
  // Third row {1, 0, 0}: the second angle is at 90 degrees and the first is the guess.
  const Orientation upright = orientation({{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {0, 0, 0});
  // The first angle is returned exactly as the guess.
  EXPECT_EQ(angles(upright, {1, 2, 3}, 0.7)[0], 0.7);
  expectNoModelError();

  // Back from the orientation of three axis rotations.
  struct RoundTrip {
    std::vector<modelica_integer> sequence;
    std::vector<double> angles;
  };
  for (const RoundTrip& r :
       {RoundTrip{{1, 2, 3}, {0.1, 0.2, 0.3}}, RoundTrip{{3, 1, 3}, {0.4, -0.5, 0.6}},
        RoundTrip{{2, 3, 1}, {-1.0, 0.3, 2.5}}}) {
    const Orientation R = axesRotations(r.sequence, r.angles, {0, 0, 0});
    // Guess is the first true angle, so the branch choice lands on the original angles to within
    // 1e-14.
    expectNear(angles(R, r.sequence, r.angles[0]), r.angles, 1e-14);
  }
  expectNoModelError();

  // Equal neighbours, or an entry outside 1..3 (which counts as the z axis and never selects a
  // row outside R.T), are refused; the angles are computed all the same.
  const Orientation R = axesRotations({1, 2, 3}, {0.1, 0.2, 0.3}, {0, 0, 0});
  // Equal first and last entries are accepted, since they are not neighbours.
  EXPECT_EQ(angles(R, {1, 2, 1}, 0.0).size(), 3u);
  expectNoModelError();
  struct Refused {
    std::vector<modelica_integer> sequence;
    std::vector<modelica_integer> asComputed;
  };
  // Each refused sequence paired with the sequence whose result it must match: entries outside
  // 1..3 become 3, as {1, 9, 3} becomes {1, 3, 3}.
  const Refused refused[] = {{{1, 1, 2}, {1, 1, 2}}, {{1, 2, 2}, {1, 2, 2}},
                             {{1, 2, 4}, {1, 2, 3}}, {{1, 2, -7}, {1, 2, 3}},
                             {{0, 2, 3}, {3, 2, 3}}, {{1, 9, 3}, {1, 3, 3}}};
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.sequence[0] * 100 + r.sequence[1] * 10 + r.sequence[2]);
    // Clears any earlier termination state, so expectModelError sees only this call's error.
    terminationAssert = 0;
    setTermMsg("");
    const std::vector<double> got = angles(R, r.sequence, 0.0);
    expectModelError("input argument 'sequence[1:3]' is not valid", kSequenceCheck);
    // Cleared again, because the asComputed sequence can itself be refused, as {1, 1, 2} is.
    terminationAssert = 0;
    // The refusal does not change the arithmetic: the results are bitwise equal to those of the
    // mapped sequence.
    expectBitwise(got, angles(R, r.asComputed, 0.0));
  }
}

TEST_F(SwaybodyRotations, OrientationRecords) {
  // Takes no inputs; returns the identity with zero angular velocity.
  const Orientation null =
      record([] { return _Modelica_Mechanics_MultiBody_Frames_nullRotation(); });
  EXPECT_EQ(values(null.T), flat(kIdentity));
  EXPECT_EQ(values(null.w), (std::vector<double>{0, 0, 0}));

  const Orientation Rrel = orientation(zRotation(0.3), {1, 2, 3});
  // Composing with the null rotation returns Rrel's T and w exactly.
  const Orientation same =
      record([&] { return _Modelica_Mechanics_MultiBody_Frames_absoluteRotation(null, Rrel); });
  EXPECT_EQ(values(same.T), values(Rrel.T));
  EXPECT_EQ(values(same.w), values(Rrel.w));
  // R2.T = Rrel.T R1.T, R2.w = Rrel.T R1.w + Rrel.w.
  const Orientation R1 = orientation({{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {0.5, 0, -1});
  const Orientation R2 =
      record([&] { return _Modelica_Mechanics_MultiBody_Frames_absoluteRotation(R1, Rrel); });
  EXPECT_EQ(values(R2.T), flat(product(zRotation(0.3), {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}})));
  const double c = std::cos(0.3), s = std::sin(0.3);
  // Rrel.T times {0.5, 0, -1} is {c * 0.5, -s * 0.5, -1}; adding Rrel.w {1, 2, 3} gives the
  // expected values.
  expectNear(values(R2.w), {c * 0.5 + 1, -s * 0.5 + 2, -1 + 3});

  // The record's w handed back in an array of its own, as the pointer check below shows.
  const auto w = checkedPool(
      3, 1, [&] { return _Modelica_Mechanics_MultiBody_Frames_angularVelocity2(Rrel); });
  EXPECT_EQ(values(w.targ1), (std::vector<double>{1, 2, 3}));
  EXPECT_NE(w.targ1.data, Rrel.w.data);

  const auto fromQ = [&](const std::vector<double>& q) {
    // w is copied into the record: same values, different storage.
    const real_array_t Q = vec(q), wv = vec({4, 5, 6});
    const Orientation R =
        record([&] { return _Modelica_Mechanics_MultiBody_Frames_from__Q(Q, wv); });
    EXPECT_EQ(values(R.w), (std::vector<double>{4, 5, 6}));
    EXPECT_NE(R.w.data, wv.data);
    return values(R.T);
  };
  EXPECT_EQ(fromQ({0, 0, 0, 1}), flat(kIdentity));
  EXPECT_EQ(fromQ({1, 0, 0, 0}), flat({{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}));
  // With q4 = 2 each diagonal entry is 2 * q4 * q4 - 1 = 7, so the quaternion's length is not
  // corrected.
  EXPECT_EQ(fromQ({0, 0, 0, 2}), flat({{7, 0, 0}, {0, 7, 0}, {0, 0, 7}}));  // not normalised

  const auto toQ = [&](const Orientation& R, const std::vector<double>& guess) {
    const real_array_t g = vec(guess);
    return values(
        checkedPool(4, 1, [&] { return _Modelica_Mechanics_MultiBody_Frames_to__Q(R, g); }).targ1);
  };
  EXPECT_EQ(toQ(null, {0, 0, 0, 1}), (std::vector<double>{0, 0, 0, 1}));
  // As with from_T, a guess with scalar part -1 negates the result, and the zeros become -0.0.
  expectBitwise(toQ(null, {0, 0, 0, -1}), {-0.0, -0.0, -0.0, -1});
  // A unit quaternion: 4 * 0.25 = 1.
  const std::vector<double> q = {0.5, -0.5, 0.5, 0.5};
  const real_array_t Q = vec(q), noTurn = vec({0, 0, 0});
  const Orientation fromUnit =
      record([&] { return _Modelica_Mechanics_MultiBody_Frames_from__Q(Q, noTurn); });
  expectNear(toQ(fromUnit, {0, 0, 0, 1}), q);
  expectNoModelError();
}

}  // namespace
