// Swaybody's values bound to parameters: the parameters whose declarations bind them to other
// parameters and the time-invariant values of the visual shapes, computed group by group in a
// fixed order, then the declared limits.
#include <cmath>

#include "Swaybody_function_support.h"
#include "Swaybody_functions.h"
#include "Swaybody_limit_checks.h"
#include "Swaybody_model.h"
#include "Swaybody_visual_shapes.h"

namespace {

using namespace swaybody;

// Places in parameters.
namespace p {
constexpr int nominalLength = 4;
constexpr int defaultWidthFraction = 5;
constexpr int defaultFrameDiameterFraction = 6;
constexpr int axisLength = 10;
constexpr int defaultAxisLength = 11;
constexpr int defaultJointLength = 12;
constexpr int defaultJointWidth = 13;
constexpr int defaultForceLength = 14;
constexpr int defaultForceWidth = 15;
constexpr int defaultBodyDiameter = 16;
constexpr int defaultArrowDiameter = 17;
constexpr int axisDiameter = 18;
constexpr int gravityArrowLength = 19;
constexpr int labelStart = 20;
constexpr int headLength = 21;
constexpr int headWidth = 22;
constexpr int lineWidth = 23;
constexpr int scaledLabel = 24;
constexpr int gravityArrowDiameter = 25;
constexpr int lineLength = 26;
constexpr int gravityHeadLength = 27;
constexpr int gravityHeadWidth = 28;
constexpr int gravityLineLength = 29;
constexpr int revCylinderLength = 30;
constexpr int revCylinderDiameter = 31;
constexpr int I_11 = 38, I_22 = 39, I_33 = 40, I_21 = 41, I_31 = 42, I_32 = 43;
constexpr int sphereDiameter = 44;
constexpr int cylinderDiameter = 45;
constexpr int gravityArrowTail2 = 50;
constexpr int rCM1 = 58;          // followed by [2] and [3]
constexpr int anglesStart1 = 61;  // followed by [2] and [3]
constexpr int z0Start1 = 67;      // followed by [2] and [3]
constexpr int I11 = 70;           // body.I[1,1], row by row
constexpr int zaStart1 = 91;      // followed by [2] and [3]
constexpr int QStart1 = 94;       // followed by [2], [3] and [4]
constexpr int phiStart1 = 98;     // followed by [2] and [3]
}  // namespace p

// Places in algebraics.
namespace a {
constexpr int revCylinderRShape3 = 738;
constexpr int bodySphereRShape1 = 809;
constexpr int bodyCylinderSize = 816;
constexpr int gravityArrowHeadRShape2 = 947;
}  // namespace a

// Places in the integer parameters and the Boolean parameters.
namespace ip {
constexpr int ndim = 0, ndimPointGravity = 1, ndim2 = 2;
}
namespace bp {
constexpr int enableAnimation = 0, animateWorld = 1, animateGravity = 2, axisShowLabels = 4;
}

constexpr double kHalf = 0.5;

double& par(DATA* d, int i) { return d->parameters[i]; }

// G7: the switches of the world's animation.
void worldSwitches(DATA* d) {
  const modelica_boolean* b = d->boolVariables.parameters;
  modelica_integer* ints = d->intVariables.parameters;
  ints[ip::ndim] = b[bp::enableAnimation] && b[bp::animateWorld] ? 1 : 0;
  ints[ip::ndimPointGravity] = b[bp::enableAnimation] && b[bp::animateGravity] ? 1 : 0;
  ints[ip::ndim2] = b[bp::enableAnimation] && b[bp::animateWorld] && b[bp::axisShowLabels] ? 1 : 0;
}

// G8: the world's default sizes.
void worldSizes(DATA* d) {
  const double nominal = par(d, p::nominalLength);
  const double fraction = par(d, p::defaultFrameDiameterFraction);
  par(d, p::axisLength) = nominal * 0.5;
  par(d, p::defaultJointLength) = nominal / 10.0;
  par(d, p::defaultForceLength) = nominal / 10.0;
  par(d, p::defaultAxisLength) = nominal / 5.0;
  par(d, p::defaultJointWidth) = nominal / 20.0;
  par(d, p::defaultForceWidth) = nominal / 20.0;
  par(d, p::defaultBodyDiameter) = nominal / 9.0;
  par(d, p::defaultArrowDiameter) = nominal / 40.0;
  const double axisLength = par(d, p::axisLength);
  par(d, p::axisDiameter) = axisLength / fraction;
  par(d, p::gravityArrowLength) = 0.5 * axisLength;
  par(d, p::labelStart) = axisLength * 1.05;
  par(d, p::headLength) = std::fmin(axisLength, 5.0 * par(d, p::axisDiameter));
  par(d, p::lineWidth) = axisLength / fraction;
  par(d, p::scaledLabel) = par(d, p::axisDiameter) * 3.0;
  par(d, p::headWidth) = par(d, p::axisDiameter) * 3.0;
}

// The line length of an arrow of the given length and diameter: what its head leaves.
double arrowLineLength(double length, double diameter) {
  return std::fmax(0.0, length - std::fmin(length, diameter * 4.0));
}

// G12: the gravity arrow.
void gravityArrowSizes(DATA* d) {
  const double length = par(d, p::gravityArrowLength);
  par(d, p::gravityArrowDiameter) = length / par(d, p::defaultWidthFraction);
  const double diameter = par(d, p::gravityArrowDiameter);
  par(d, p::lineLength) = std::fmax(0.0, par(d, p::axisLength) - par(d, p::headLength));
  par(d, p::gravityHeadLength) = std::fmin(length, diameter * 4.0);
  par(d, p::gravityHeadWidth) = 3.0 * diameter;
  par(d, p::gravityLineLength) = arrowLineLength(length, diameter);
  d->algebraics[a::gravityArrowHeadRShape2] =
      par(d, p::gravityArrowTail2) - arrowLineLength(length, diameter);
}

// G13: the joint and the body.
void jointAndBodySizes(DATA* d) {
  par(d, p::revCylinderLength) = par(d, p::defaultJointLength);
  d->algebraics[a::revCylinderRShape3] = par(d, p::defaultJointLength) * (-kHalf);
  par(d, p::sphereDiameter) = par(d, p::defaultBodyDiameter);
  par(d, p::revCylinderDiameter) = par(d, p::defaultJointWidth);
  d->algebraics[a::bodySphereRShape1] = par(d, p::defaultBodyDiameter) * (-kHalf) + par(d, p::rCM1);
  // body.I, symmetric, in the order [1,2], [2,1], [1,1], [1,3], [2,2], [2,3], [3,1], [3,2], [3,3].
  const struct {
    int row, col, from;
  } inertia[] = {{1, 2, p::I_21}, {2, 1, p::I_21}, {1, 1, p::I_11},
                 {1, 3, p::I_31}, {2, 2, p::I_22}, {2, 3, p::I_32},
                 {3, 1, p::I_31}, {3, 2, p::I_32}, {3, 3, p::I_33}};
  for (const auto& e : inertia) par(d, p::I11 + 3 * (e.row - 1) + (e.col - 1)) = par(d, e.from);
  par(d, p::cylinderDiameter) = par(d, p::sphereDiameter) / 3.0;
  const double* r = d->parameters + p::rCM1;
  d->algebraics[a::bodyCylinderSize] = bodyCylinderLength(
      {r[0], r[1], r[2]}, par(d, p::sphereDiameter), par(d, p::cylinderDiameter));
}

// body.Q_start: the quaternion of the identity matrix with the guess {0, 0, 0, 1}.
double startQuaternionElement(int k) {
  const state mark = get_memory_state();
  const modelica_real identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const real_array_t Q = _Modelica_Mechanics_MultiBody_Frames_Quaternions_from__T(
                             matrix3(identity), vector4(0.0, 0.0, 0.0, 1.0))
                             .targ1;
  const double element = real_get(&Q, static_cast<size_t>(k));
  restore_memory_state(mark);
  return element;
}

// G14: the body's start values.
void bodyStartValues(DATA* d) {
  for (int i = 0; i < 3; ++i) par(d, p::zaStart1 + i) = par(d, p::z0Start1 + i);
  for (int k = 0; k < 4; ++k) par(d, p::QStart1 + k) = startQuaternionElement(k);
  for (int i = 0; i < 3; ++i) par(d, p::phiStart1 + i) = par(d, p::anglesStart1 + i);
}

}  // namespace

extern "C" int bound_parameters(void) {
  DATA* d = localData;
  const state mark = get_memory_state();
  using S = VisualShape;
  constexpr ShapeValue M = ShapeValue::material, F = ShapeValue::form;
  // G1 to G6: materials, forms, the body cylinder's direction and the label frames.
  // clang-format off
  packShapes(d, {{M, S::bodySphere}, {F, S::bodySphere}, {M, S::bodyCylinder},
                 {F, S::bodyCylinder}});
  storeBodyCylinderDirection(d);
  packShapes(d, {{M, S::revCylinder}, {F, S::revCylinder}});
  packShapes(d, {{M, S::zLabelLine3}, {F, S::zLabelLine3}, {M, S::zLabelLine2},
                 {F, S::zLabelLine2}, {M, S::zLabelLine1}, {F, S::zLabelLine1}});
  storeLabelFrame(d, Label::z);
  packShapes(d, {{M, S::zArrowLine}, {M, S::yArrowLine}, {M, S::zArrowHead}, {M, S::yLabelLine2},
                 {M, S::yArrowHead}, {M, S::yLabelLine1}, {F, S::yLabelLine2},
                 {F, S::yLabelLine1}});
  storeLabelFrame(d, Label::y);
  packShapes(d, {{M, S::xLabelLine2}, {F, S::xLabelLine2}, {M, S::xLabelLine1},
                 {F, S::xLabelLine1}});
  storeLabelFrame(d, Label::x);
  packShapes(d, {{M, S::gravityArrowHead}, {F, S::gravityArrowHead}, {M, S::gravityArrowLine},
                 {F, S::gravityArrowLine}, {F, S::zArrowHead}, {F, S::zArrowLine},
                 {F, S::yArrowHead}, {F, S::yArrowLine}, {M, S::xArrowHead}, {F, S::xArrowHead},
                 {M, S::xArrowLine}, {F, S::xArrowLine}});
  // clang-format on
  worldSwitches(d);  // G7
  worldSizes(d);     // G8
  // G9 to G11: the label lines.
  storeLabelLine(d, LabelLine::x1);
  storeLabelLine(d, LabelLine::x2);
  storeYLabelCoordinates(d);
  storeLabelLine(d, LabelLine::y2);
  storeLabelLine(d, LabelLine::y1);
  storeLabelLine(d, LabelLine::z1);
  storeLabelLine(d, LabelLine::z2);
  storeLabelLine(d, LabelLine::z3);
  gravityArrowSizes(d);  // G12
  jointAndBodySizes(d);  // G13
  bodyStartValues(d);    // G14
  checkLimits(d);
  restore_memory_state(mark);
  return 0;
}
