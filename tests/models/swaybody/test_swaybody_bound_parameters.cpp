// Swaybody's bound parameters: the values of the shipped file (world sizes, start values,
// inertia, materials and forms, label frames and lines, the body's shapes), what follows a
// change of parameters, the shape helpers on the cases the model cannot reach, and every kind
// of limit and square-root check with the message and position that remain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Swaybody_functions.h"
#include "Swaybody_limit_checks.h"
#include "Swaybody_visual_shapes.h"
#include "function_fixture.h"
#include "swaybody_fixture.h"

namespace {

using swaybody_test::expectBitwise;
using swaybody_test::expectModelError;
using swaybody_test::kNaN;
using swaybody_test::sameBits;

// Source paths that the limit checks report as the file of their position; each case below pairs
// one of them with the start line, start column, end line and end column of the checked
// declaration.
const char* const kPackage = "libraries/Modelica 3.1/Mechanics/MultiBody/package";
const char* const kJoints = "libraries/Modelica 3.1/Mechanics/MultiBody/Joints";
const char* const kParts = "libraries/Modelica 3.1/Mechanics/MultiBody/parts";
// Recorded when the body cylinder's square root gets a NaN argument, as in
// NaNValuesFailTheirChecks, where it comes with an all-empty position.
const char* const kSqrtMessage = "Model error: Argument of sqrt should be >= 0";

// Two memory states read with get_memory_state before and after a call match on all seven buffer
// pointers only when the call gave back all the pool memory it took.
bool samePool(const state& a, const state& b) {
  return a.real_buffer_ptr == b.real_buffer_ptr && a.integer_buffer_ptr == b.integer_buffer_ptr &&
         a.string_buffer_ptr == b.string_buffer_ptr &&
         a.boolean_buffer_ptr == b.boolean_buffer_ptr && a.size_buffer_ptr == b.size_buffer_ptr &&
         a.index_buffer_ptr == b.index_buffer_ptr && a.char_buffer_ptr == b.char_buffer_ptr;
}

// Every value the function may write, to compare two calls.
struct Snapshot {
  // Algebraics first, then parameters, in the order snapshot() appends them; the parameter part
  // starts at index nAlgebraic.
  std::vector<double> reals;
  std::vector<modelica_integer> integers;
  bool operator==(const Snapshot& o) const {
    // The size check comes first so that the loop below never indexes past the end of o.reals;
    // integers are compared with plain ==.
    if (reals.size() != o.reals.size() || integers != o.integers) return false;
    // Reals are compared by bit pattern, so a NaN equals a NaN with the same bits, and -0.0
    // differs from 0.0.
    for (size_t i = 0; i < reals.size(); ++i)
      if (!sameBits(reals[i], o.reals[i])) return false;
    return true;
  }
};

// Each test starts from the record as the shipped start-value file fills it; startWith rereads
// that file, so changes made by an earlier startWith in the same test do not carry over.
class SwaybodyBoundParameters : public swaybody_test::ModelTest {
 protected:
  // bound_parameters as the solver loop calls it: result 0 and the pool as it was.
  void compute() {
    // The state is read before the call so that samePool can show that bound_parameters returned
    // every buffer it used.
    const state before = get_memory_state();
    EXPECT_EQ(bound_parameters(), 0);
    EXPECT_TRUE(samePool(before, get_memory_state()));
  }
  // Holds every real the call may write, plus the integer parameters; integer algebraics are not
  // part of it.
  Snapshot snapshot() const {
    Snapshot s;
    s.reals.assign(data->algebraics, data->algebraics + data->nAlgebraic);
    s.reals.insert(s.reals.end(), data->parameters, data->parameters + data->nParameters);
    s.integers.assign(data->intVariables.parameters,
                      data->intVariables.parameters + data->intVariables.nParameters);
    return s;
  }
  // Only the algebraics, which hold the shape values; LimitChecksOfTheStartValueFile compares them
  // with a baseline.
  std::vector<double> shapeValues() const {
    return std::vector<double>(data->algebraics, data->algebraics + data->nAlgebraic);
  }
  // Builds the names prefix[1] to prefix[n], e.g. "body.Q_start" with n = 4 gives body.Q_start[1]
  // to body.Q_start[4]; an unknown name fails through real() and reads as a scratch zero.
  std::vector<double> reals(const std::string& prefix, int n) {
    std::vector<double> v;
    for (int k = 1; k <= n; ++k) v.push_back(real(prefix + "[" + std::to_string(k) + "]"));
    return v;
  }
  // R[i][j] of a label frame.
  double R(const std::string& label, int i, int j) {
    // For example, R("x_label", 1, 2) reads "world.x_label.R_rel[1,2]".
    return real("world." + label + ".R_rel[" + std::to_string(i) + "," + std::to_string(j) + "]");
  }
  void expectNoModelError() {
    EXPECT_EQ(terminationAssert, 0);
    EXPECT_EQ(TermMsg, "");
  }
};

TEST_F(SwaybodyBoundParameters, ShippedFileGivesItsOwnBoundValues) {
  // Taken before compute, so it holds the values exactly as the file gave them.
  const Snapshot shipped = snapshot();
  compute();
  expectNoModelError();
  // The start-value file carries the values of the bindings: each is computed again exactly.
  const Snapshot first = snapshot();
  // Only the parameter part is compared: index i of the parameters sits at nAlgebraic + i in the
  // snapshot and has the same index in param_names.
  const size_t nAlg = static_cast<size_t>(data->nAlgebraic);
  for (size_t i = 0; i < shipped.reals.size() - nAlg; ++i)
    EXPECT_TRUE(sameBits(first.reals[nAlg + i], shipped.reals[nAlg + i]))
        << swaybody::param_names[i].name << ": " << first.reals[nAlg + i];
  EXPECT_EQ(first.integers, shipped.integers);

  struct Size {
    const char* name;
    double value;
  };
  // Each expected value is written as the expression that yields it, so exact equality holds; for
  // example axisDiameter is 1.0 * 0.5 / 40 = 0.0125.
  const Size sizes[] = {
      {"world.axisLength", 1.0 * 0.5},
      {"world.axisDiameter", 1.0 * 0.5 / 40},
      {"world.headLength", 1.0 / 16},
      {"world.lineLength", 7.0 / 16},
      {"world.scaledLabel", 0.037500000000000006},  // axisDiameter*3, not 3/80
      {"world.labelStart", 1.0 * 0.5 * 1.05},
      {"world.defaultBodyDiameter", 1.0 / 9},
      {"world.gravityArrowDiameter", 0.25 / 20},
      {"world.gravityLineLength", 0.2},
      {"body.cylinderDiameter", 1.0 / 9 / 3},
      {"body.sphere.r_shape[1]", 1.0 / 9 * -0.5 + 0.5},
      {"rev.cylinder.r_shape[3]", -0.05},
      {"world.gravityArrowHead.r_shape[2]", -0.2},
  };
  // EXPECT_EQ on doubles demands exact equality, not closeness.
  for (const Size& s : sizes) EXPECT_EQ(real(s.name), s.value) << s.name;
  EXPECT_EQ(reals("body.Q_start", 4), (std::vector<double>{0, 0, 0, 1}));
  // With the shipped switches all three are 1; ValuesFollowTheParameters turns each switch off in
  // turn.
  for (const char* n : {"world.ndim", "world.ndim_pointGravity", "world.ndim2"})
    EXPECT_EQ(integer(n), 1) << n;

  // The body cylinder along r_CM = {0.5, 0, 0}, as long as r_CM.
  EXPECT_EQ(real("body.cylinder.abs_n_x"), 0.5);
  // r_CM = {0.5, 0, 0} divided by its length 0.5 gives e_x = {1, 0, 0}; e_y is then the y axis.
  EXPECT_EQ(reals("body.cylinder.e_x", 3), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(reals("body.cylinder.e_y", 3), (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(real("body.cylinder.size[1]"), 0.5);

  // A second call gives the same values.
  compute();
  // A second run from the values the first one wrote must reproduce them bit for bit, with no
  // drift.
  EXPECT_TRUE(snapshot() == first);
  expectNoModelError();
}

TEST_F(SwaybodyBoundParameters, MaterialsAndFormsOfEveryShape) {
  // One change gives a valid shape name other than the default, one gives a name that matches only
  // if case is ignored, and one gives a third valid name; FormOfEveryShapeName shows the
  // capitalized name falls to the unknown form.
  startWith({{"body.cylinder.shapeType", "pipe"},
             {"world.z_label.cylinders[2].shapeType", "Cylinder"},
             {"world.x_arrowHead.shapeType", "pipecylinder"}});
  compute();
  struct Shape {
    const char* name;
    double material, form;
  };
  // The form values shared by several rows below; they are compared as they stand.
  const double cylinder = 9.87103e25, cone = 9.87104e25, unknown = 9.870012e25;
  const Shape shapes[] = {
      {"body.sphere", 49996, 9.87102e25},
      {"body.cylinder", 49996, 9.871049999999999e25},
      {"rev.cylinder", 9900006, cylinder},
      {"world.gravityArrowHead", 89000, cone},
      {"world.gravityArrowLine", 89000, cylinder},
      {"world.x_arrowLine", 0, cylinder},
      {"world.x_arrowHead", 0, 9.8711e25},
      {"world.y_arrowLine", 0, cylinder},
      {"world.y_arrowHead", 0, cone},
      {"world.z_arrowLine", 0, cylinder},
      {"world.z_arrowHead", 0, cone},
      {"world.x_label.cylinders[1]", 0, cylinder},
      {"world.x_label.cylinders[2]", 0, cylinder},
      {"world.y_label.cylinders[1]", 0, cylinder},
      {"world.y_label.cylinders[2]", 0, cylinder},
      {"world.z_label.cylinders[1]", 0, cylinder},
      {"world.z_label.cylinders[2]", 0, unknown},
      {"world.z_label.cylinders[3]", 0, cylinder},
  };
  // Material is compared with ==, and Form by bit pattern through sameBits.
  for (const Shape& s : shapes) {
    EXPECT_EQ(real(std::string(s.name) + ".Material"), s.material) << s.name;
    EXPECT_TRUE(sameBits(real(std::string(s.name) + ".Form"), s.form)) << s.name;
  }

  // The joint and the body follow the world's specular coefficient.
  startWith({{"world.defaultSpecularCoefficient", "0.55"}});
  compute();
  // With 0.55 the joint's and the body's materials each drop by one (9900006 to 9900005, 49996 to
  // 49995), while a world arrow's material stays 0.
  EXPECT_EQ(real("rev.cylinder.Material"), 9900005);
  EXPECT_EQ(real("body.sphere.Material"), 49995);
  EXPECT_EQ(real("world.x_arrowLine.Material"), 0);
}

TEST_F(SwaybodyBoundParameters, FormOfEveryShapeName) {
  struct Case {
    const char* name;
    double form;
  };
  // Names are matched exactly: anything that is not one of the nine listed names, such as
  // "Cylinder" or "cyl", gets the same unknown form.
  const Case cases[] = {{"box", 9.87101e25},
                        {"sphere", 9.87102e25},
                        {"cylinder", 9.87103e25},
                        {"pipecylinder", 9.8711e25},
                        {"cone", 9.87104e25},
                        {"pipe", 9.871049999999999e25},
                        {"beam", 9.87106e25},
                        {"gearwheel", 9.871079999999999e25},
                        {"spring", 9.871109999999999e25},
                        {"Cylinder", 9.870012e25},
                        {"cyl", 9.870012e25},
                        {"", 9.870012e25}};
  // shapeForm is called directly, without the model record.
  for (const Case& c : cases) EXPECT_TRUE(sameBits(swaybody::shapeForm(c.name), c.form)) << c.name;
}

// The labels' frames are constants; their lines follow world.scaledLabel (s) and
// world.labelStart (o) as drawn in the label plane, with no term formed for a zero coordinate
// (which keeps the sign of a zero product).
TEST_F(SwaybodyBoundParameters, LabelFramesAndLines) {
  // A nominal length of -1 makes limit checks fail, but the values are still computed, so the
  // frames and lines are checked for it too.
  for (const char* nominal : {"1", "-1", "2.5"}) {
    SCOPED_TRACE(nominal);
    startWith({{"world.nominalLength", nominal}});
    // Cleared so that each pass starts without the error left by the one before it.
    terminationAssert = 0;
    compute();
    // R_rel row by row: x_label is the identity, y_label a quarter turn about z, z_label a quarter
    // turn about y.
    const std::vector<double> x = {1, 0, 0, 0, 1, 0, 0, 0, 1}, y = {0, 1, 0, -1, 0, 0, 0, 0, 1},
                              z = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    for (const auto& [label, rows] : {std::pair{"x_label", x}, {"y_label", y}, {"z_label", z}}) {
      std::vector<double> frame;
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) frame.push_back(R(label, i, j));
      EXPECT_EQ(frame, rows) << label;
    }

    // Read back from the model rather than recomputed, so each nominal length is compared with its
    // own sizes; for nominal 1, s ≈ 0.0375 and o = 0.525.
    const double s = real("world.scaledLabel"), o = real("world.labelStart");
    const double l122 = real("world.y_label.lines[1,2,2]"),
                 l212 = real("world.y_label.lines[2,1,2]");
    const double l221 = real("world.y_label.lines[2,2,1]"),
                 l222 = real("world.y_label.lines[2,2,2]");
    // Compared by bit pattern; for nominal 1 this gives l122 = 1.5 * s ≈ 0.05625 and l221 = 0.5 *
    // s ≈ 0.01875.
    expectBitwise({l122, l212, l221, l222}, {s * 1.5, 1.5 * s, 0.5 * s, 0.75 * s});

    struct Line {
      std::string name;
      std::vector<double> r, lengthDirection;
      double size;
    };
    // The three elements j = 1, 2, 3 of a formula.
    const auto along = [](auto element) {
      // Evaluates element for j = 1, 2, 3 in that order.
      return std::vector<double>{element(1), element(2), element(3)};
    };
    const auto Rx = [&](int i, int j) { return R("x_label", i, j); };
    const auto Ry = [&](int i, int j) { return R("y_label", i, j); };
    const auto Rz = [&](int i, int j) { return R("z_label", i, j); };
    // An empty r leaves that line's position unchecked. Worked case: x_label's first line has
    // direction row 1 plus row 2 of the identity times s, that is {s, s, 0}, with size sqrt(2s·s),
    // about 0.053 for nominal 1.
    const Line lines[] = {
        {"world.x_label.cylinders[1]",
         {},
         along([&](int j) { return Rx(1, j) * s + s * Rx(2, j); }),
         std::sqrt((s + s) * s)},
        {"world.x_label.cylinders[2]",
         {Rx(2, 1) * s + o, Rx(2, 2) * s, Rx(2, 3) * s},
         along([&](int j) { return Rx(1, j) * s - Rx(2, j) * s; }),
         std::sqrt((s + s) * s)},
        {"world.y_label.cylinders[2]",
         {Ry(2, 1) * l212, Ry(2, 2) * l212 + o, Ry(2, 3) * l212},
         along([&](int j) { return Ry(1, j) * l221 + Ry(2, j) * (l222 - l212); }),
         std::sqrt(l221 * l221 + (l222 - l212) * (l222 - l212))},
        {"world.y_label.cylinders[1]",
         {},
         along([&](int j) { return s * Ry(1, j) + Ry(2, j) * l122; }),
         std::sqrt(s * s + l122 * l122)},
        {"world.z_label.cylinders[1]",
         {},
         along([&](int j) { return s * Rz(1, j); }),
         std::sqrt(s * s)},
        {"world.z_label.cylinders[2]",
         {s * Rz(2, 1), s * Rz(2, 2), s * Rz(2, 3) + o},
         along([&](int j) { return s * Rz(1, j); }),
         std::sqrt(s * s)},
        {"world.z_label.cylinders[3]",
         {Rz(2, 1) * s, Rz(2, 2) * s, Rz(2, 3) * s + o},
         along([&](int j) { return Rz(1, j) * s - Rz(2, j) * s; }),
         std::sqrt((s + s) * s)},
    };
    // Besides its own values, each line's abs_n_x, e_x and e_y must equal, bit for bit, what
    // shapeDirection gives on the direction the model stored.
    for (const Line& line : lines) {
      SCOPED_TRACE(line.name);
      if (!line.r.empty()) expectBitwise(reals(line.name + ".r", 3), line.r);
      const std::vector<double> n = reals(line.name + ".lengthDirection", 3);
      expectBitwise(n, line.lengthDirection);
      // The stored n is fed to the helper, not the expected one, so the comparison tests only the
      // derivation from n.
      const swaybody::Direction d = swaybody::shapeDirection({n[0], n[1], n[2]});
      expectBitwise({real(line.name + ".abs_n_x")}, {d.absNx});
      expectBitwise(reals(line.name + ".e_x", 3), {d.ex[0], d.ex[1], d.ex[2]});
      expectBitwise(reals(line.name + ".e_y", 3), {d.ey[0], d.ey[1], d.ey[2]});
      expectBitwise({real(line.name + ".size[1]")}, {line.size});
    }
    if (std::string(nominal) == "1") {
      // The x label's second line, the letter's stroke from (0, s) to (s, 0).
      const double h = std::sqrt(0.5);
      // Row 2 of the identity is {0, 1, 0}, so r = {0·s + o, 1·s, 0·s} = {o, s, 0}.
      EXPECT_EQ(reals("world.x_label.cylinders[2].r", 3), (std::vector<double>{o, s, 0}));
      EXPECT_EQ(reals("world.x_label.cylinders[2].lengthDirection", 3),
                (std::vector<double>{s, -s, 0}));
      EXPECT_EQ(real("world.x_label.cylinders[2].size[1]"), std::sqrt(2 * s * s));
      swaybody_test::expectNear(reals("world.x_label.cylinders[2].e_x", 3), {h, -h, 0});
      swaybody_test::expectNear(reals("world.x_label.cylinders[2].e_y", 3), {h, h, 0});
    }
  }
}

TEST_F(SwaybodyBoundParameters, ValuesFollowTheParameters) {
  // A nominal length of 2 doubles the sizes that scale with it, e.g. axisLength becomes 1 instead
  // of 0.5.
  startWith({{"world.nominalLength", "2"},
             {"body.I_11", "1"},
             {"body.I_22", "2"},
             {"body.I_33", "3"},
             {"body.I_21", "-4"},
             {"body.I_31", "5"},
             {"body.I_32", "-6"},
             {"body.z_0_start[2]", "7.5"},
             {"body.angles_start[3]", "-0.25"},
             {"world.gravityArrowTail[2]", "1"}});
  compute();
  expectNoModelError();
  struct Value {
    const char* name;
    double value;
  };
  // For example headLength = min(1, 5 · 0.025) = 0.125 and lineLength = 1 - 0.125 = 0.875;
  // gravityArrowHead.r_shape[2] = 1 - 0.4 = 0.6 with gravityArrowTail[2] = 1; z_a_start and
  // phi_start follow z_0_start and angles_start.
  const Value values[] = {
      {"world.axisLength", 1},
      {"world.defaultJointLength", 0.2},
      {"world.defaultForceLength", 0.2},
      {"world.defaultAxisLength", 0.4},
      {"world.defaultJointWidth", 0.1},
      {"world.defaultForceWidth", 0.1},
      {"world.defaultBodyDiameter", 2.0 / 9},
      {"world.defaultArrowDiameter", 0.05},
      {"world.axisDiameter", 1.0 / 40},
      {"world.gravityArrowLength", 0.5},
      {"world.labelStart", 1.05},
      {"world.headLength", std::fmin(1.0, 5.0 * (1.0 / 40))},
      {"world.lineWidth", 1.0 / 40},
      {"world.scaledLabel", 1.0 / 40 * 3},
      {"world.headWidth", 1.0 / 40 * 3},
      {"world.gravityArrowDiameter", 0.5 / 20},
      {"world.lineLength", 1.0 - std::fmin(1.0, 5.0 * (1.0 / 40))},
      {"world.gravityHeadLength", 0.1},
      {"world.gravityHeadWidth", 3 * (0.5 / 20)},
      {"world.gravityLineLength", 0.4},
      {"world.gravityArrowHead.r_shape[2]", 1 - 0.4},
      {"rev.cylinderLength", 0.2},
      {"rev.cylinderDiameter", 0.1},
      {"rev.cylinder.r_shape[3]", 0.2 * -0.5},
      {"body.sphereDiameter", 2.0 / 9},
      {"body.cylinderDiameter", 2.0 / 9 / 3},
      {"body.sphere.r_shape[1]", 2.0 / 9 * -0.5 + 0.5},
      {"body.z_a_start[2]", 7.5},
      {"body.phi_start[3]", -0.25},
  };
  for (const Value& v : values) EXPECT_EQ(real(v.name), v.value) << v.name;
  // Symmetric by construction.
  const std::vector<double> I = {1, -4, 5, -4, 2, -6, 5, -6, 3};
  // Read row by row to match the layout of I.
  std::vector<double> stored;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      stored.push_back(real("body.I[" + std::to_string(i) + "," + std::to_string(j) + "]"));
  EXPECT_EQ(stored, I);
  EXPECT_EQ(reals("body.Q_start", 4), (std::vector<double>{0, 0, 0, 1}));

  struct Switches {
    const char* off;
    modelica_integer ndim, pointGravity, ndim2;
  };
  // One switch off at a time: labels off clears only ndim2, world animation off clears ndim and
  // ndim2, gravity animation off clears only ndim_pointGravity, and animation off clears all
  // three.
  for (const Switches& c :
       {Switches{"world.axisShowLabels", 1, 1, 0}, Switches{"world.animateWorld", 0, 1, 0},
        Switches{"world.animateGravity", 1, 0, 1}, Switches{"world.enableAnimation", 0, 0, 0}}) {
    // Rereads the shipped file, so the nominal length and inertia changes above no longer apply.
    startWith({{c.off, "false"}});
    compute();
    EXPECT_EQ(integer("world.ndim"), c.ndim) << c.off;
    EXPECT_EQ(integer("world.ndim_pointGravity"), c.pointGravity) << c.off;
    EXPECT_EQ(integer("world.ndim2"), c.ndim2) << c.off;
  }
}

// The body cylinder's shape on cases the model's own diameters cannot give.
TEST_F(SwaybodyBoundParameters, DirectionAndLengthOfTheBodyCylinder) {
  struct Case {
    std::vector<double> n;
    double absNx;
    std::vector<double> ex, ey;
  };
  // A zero direction falls back to the x axis; along y the width direction turns to x; along -z,
  // e_x is {0, 0, -1} while e_y stays y.
  const Case cases[] = {
      {{0.5, 0, 0}, 0.5, {1, 0, 0}, {0, 1, 0}},
      {{0, 0, 0}, 0, {1, 0, 0}, {0, 1, 0}},
      {{0, 1, 0}, 1, {0, 1, 0}, {1, 0, 0}},  // along y: the width turns to x
      {{0, 0, -2}, 2, {0, 0, -1}, {0, 1, 0}},
      {{3e-11, 0, 0}, 3e-11, {1, 0, 0}, {0, 1, 0}},  // below 1e-10: the x axis
  };
  for (const Case& c : cases) {
    const swaybody::Direction d = swaybody::shapeDirection({c.n[0], c.n[1], c.n[2]});
    EXPECT_EQ(d.absNx, c.absNx);
    EXPECT_EQ(std::vector<double>(d.ex, d.ex + 3), c.ex);
    EXPECT_EQ(std::vector<double>(d.ey, d.ey + 3), c.ey);
  }
  // The helpers, called outside the model, must record no error.
  expectNoModelError();

  struct LengthCase {
    std::vector<double> r;
    double sphere, cylinder, length;
  };
  // Sphere diameter 0.1: a cylinder of 0.2 is wider than 1.1 spheres, giving 0.5 - 0.05 = 0.45;
  // 0.11 does not count as wider, so the full 0.5 remains.
  const LengthCase lengths[] = {
      {{0.5, 0, 0}, 0.1, 0.1 / 3, 0.5},
      {{0.5, 0, 0}, 0.1, 0.2, 0.5 - 0.1 * 0.5},  // wider than 1.1 spheres: the radius is left out
      {{0.5, 0, 0}, 0.1, 0.11, 0.5},
      {{0.04, 0, 0}, 0.1, 0.1 / 3, 0},  // inside the sphere
      {{0, 0, 0}, 0.1, 0.1 / 3, 0},
  };
  for (const LengthCase& c : lengths)
    EXPECT_EQ(swaybody::bodyCylinderLength({c.r[0], c.r[1], c.r[2]}, c.sphere, c.cylinder),
              c.length);
  expectNoModelError();
}

// Each check records its message and position and the computation goes on: the last failure
// in the order of evaluation remains, and every value is computed as without the checks.
TEST_F(SwaybodyBoundParameters, LimitChecksOfTheStartValueFile) {
  // The baseline shape values of the shipped file.
  compute();
  const std::vector<double> clean = shapeValues();
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> changes;
    const char* message;  // null: nothing recorded
    ksv_fileInfo position;
  };
  // Colours 0 and 255 pass while 256 and -1 fail; I_21 = -1e60 passes while -2e60 fails; with both
  // world.mue and body.m bad, only body.m's message remains.
  const Case cases[] = {
      {"world.mue -1",
       {{"world.mue", "-1"}},
       "Variable world.mue out of limit",
       {kPackage, 969, 3, 973, 79, 0}},
      {"body.m after world.mue",
       {{"world.mue", "-1"}, {"body.m", "-1"}},
       "Variable body.m out of limit",
       {kParts, 580, 5, 580, 63, 0}},
      {"colour 255", {{"world.axisColor_x[2]", "255"}}, nullptr, {}},
      {"colour 0", {{"rev.cylinderColor[1]", "0"}}, nullptr, {}},
      {"colour 256",
       {{"world.axisColor_x[2]", "256"}},
       "Variable world.axisColor_x out of limit",
       {kPackage, 985, 3, 987, 114, 0}},
      {"colour -1",
       {{"rev.cylinderColor[3]", "-1"}},
       "Variable rev.cylinderColor out of limit",
       {kJoints, 259, 5, 261, 90, 0}},
      {"sequence 1, 1, 3 is within the limits", {{"body.sequence_start[2]", "1"}}, nullptr, {}},
      {"sequence 0",
       {{"body.sequence_start[2]", "0"}},
       "Variable body.sequence_start out of limit",
       {kParts, 618, 5, 620, 63, 0}},
      {"sequence 4",
       {{"body.sequence_angleStates[3]", "4"}},
       "Variable body.sequence_angleStates out of limit",
       {kParts, 669, 5, 672, 29, 0}},
      {"I_21 -1e60", {{"body.I_21", "-1e60"}}, nullptr, {}},
      {"I_21 -2e60",
       {{"body.I_21", "-2e60"}},
       "Variable body.I_21 out of limit",
       {kParts, 590, 5, 592, 81, 0}},
      {"I_11 -0.5",
       {{"body.I_11", "-0.5"}},
       "Variable body.I_11 out of limit",
       {kParts, 581, 5, 583, 81, 0}},
      {"damper.d -0.1",
       {{"damper.d", "-0.1"}},
       "Variable damper.d out of limit",
       {"libraries/Modelica 3.1/Mechanics/Rotational", 1496, 7, 1497, 27, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startWith(c.changes);
    terminationAssert = 0;
    setTermMsg("");
    // A marker position, so a case without a failure can show that no check wrote TermInfo.
    TermInfo = {"before", 1, 1, 1, 1, 1};
    compute();
    if (c.message) {
      expectModelError(c.message, c.position);
    } else {
      expectNoModelError();
      EXPECT_STREQ(TermInfo.filename, "before");
    }
    // A failed check does not stop the computation, and none of these changes moves a shape value,
    // so every shape must match the baseline bit for bit.
    expectBitwise(shapeValues(), clean);
  }
}

// A negative nominal length makes seven computed sizes negative; their checks fail in order,
// and body.cylinderDiameter's message remains. Putting them right one after another from the
// last shows each failing check in its turn.
TEST_F(SwaybodyBoundParameters, NegativeNominalLengthFailsSevenChecksInOrder) {
  startWith({{"world.nominalLength", "-1"}});
  compute();
  // The seven checks in their order of evaluation; the last one's message is the one that remains.
  const char* const failing[] = {"world.axisLength",           "world.axisDiameter",
                                 "world.gravityArrowDiameter", "rev.cylinderLength",
                                 "rev.cylinderDiameter",       "body.sphereDiameter",
                                 "body.cylinderDiameter"};
  // From the last to the first: after the current culprit is set to 1.0 and the error state
  // cleared, only the remaining ones fail, so the one before it now holds the message, e.g.
  // body.sphereDiameter after body.cylinderDiameter.
  for (int k = 6; k >= 0; --k) {
    EXPECT_LT(real(failing[k]), 0.0) << failing[k];
    EXPECT_EQ(TermMsg, std::string("Variable ") + failing[k] + " out of limit");
    EXPECT_EQ(terminationAssert, 1);
    real(failing[k]) = 1.0;
    terminationAssert = 0;
    setTermMsg("");
    // Only the checks are rerun: bound_parameters would compute the negative sizes again and undo
    // the repairs.
    swaybody::checkLimits(data);
  }
  // With all seven set to 1.0, no check fails.
  expectNoModelError();
}

// A NaN cannot come from the start-value file: it is put into the model's data.
TEST_F(SwaybodyBoundParameters, NaNValuesFailTheirChecks) {
  // body.m is given, not computed, so compute keeps the NaN and its limit check reports it.
  real("body.m") = kNaN;
  compute();
  expectModelError("Variable body.m out of limit", {kParts, 580, 5, 580, 63, 0});

  // Rereads the shipped file, which drops the NaN mass; the earlier failure is then cleared.
  startWith({});
  terminationAssert = 0;
  // A NaN in r_CM reaches the body cylinder's square root: its direction and the sphere's r_shape
  // become NaN, its size[1] is 0.0, and label sizes stay finite.
  real("body.r_CM[1]") = kNaN;
  compute();
  expectModelError(kSqrtMessage, {"", 0, 0, 0, 0, 0});
  EXPECT_TRUE(std::isnan(real("body.cylinder.abs_n_x")));
  for (const char* v : {"body.cylinder.e_x", "body.cylinder.e_y"})
    for (double e : reals(v, 3)) EXPECT_TRUE(std::isnan(e)) << v;
  EXPECT_EQ(real("body.cylinder.size[1]"), 0.0);
  EXPECT_TRUE(std::isnan(real("body.sphere.r_shape[1]")));
  EXPECT_FALSE(std::isnan(real("world.x_label.cylinders[1].size[1]")));
}

}  // namespace
