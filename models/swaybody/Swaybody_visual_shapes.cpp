// The time-invariant values of Swaybody's visual shapes: the shape table with the arguments of
// each material, the direction of a shape from its length vector, the label frames and the
// table of the label lines.
#include "Swaybody_visual_shapes.h"

#include <cmath>
#include <optional>

#include "Swaybody_function_support.h"
#include "Swaybody_functions.h"
#include "Swaybody_model.h"

namespace swaybody {

namespace {

// Parameters read here.
constexpr int kSpecularPar = 7;      // world.defaultSpecularCoefficient
constexpr int kLabelStartPar = 20;   // world.labelStart
constexpr int kScaledLabelPar = 24;  // world.scaledLabel
constexpr int kBodyRCMPar = 58;      // body.r_CM[1], followed by [2] and [3]

// The colour fractions of the body and of the gravity arrow, as the model writes them.
constexpr double kBodyGreen = 0.501960784313725;
constexpr double kGravityGreen = 0.901960784313726;

struct ShapeRow {
  int shapeTypePar;  // string parameter
  int materialAlg;
  int formAlg;
  double red, green, blue;
  bool worldSpecular;  // the specular coefficient is the world's default, else 0
};
// In the order of enum VisualShape.
constexpr ShapeRow kShapes[] = {
    {12, 45, 46, 0, kBodyGreen, 1, true},     // body.sphere
    {11, 47, 48, 0, kBodyGreen, 1, true},     // body.cylinder
    {10, 50, 51, 1, 0, 0, true},              // rev.cylinder
    {19, 817, 818, 0, 0, 0, false},           // world.z_label.cylinders[3]
    {18, 833, 834, 0, 0, 0, false},           // world.z_label.cylinders[2]
    {17, 842, 850, 0, 0, 0, false},           // world.z_label.cylinders[1]
    {6, 52, 61, 0, 0, 0, false},              // world.z_arrowLine
    {4, 53, 63, 0, 0, 0, false},              // world.y_arrowLine
    {7, 54, 60, 0, 0, 0, false},              // world.z_arrowHead
    {16, 871, 873, 0, 0, 0, false},           // world.y_label.cylinders[2]
    {5, 55, 62, 0, 0, 0, false},              // world.y_arrowHead
    {15, 872, 888, 0, 0, 0, false},           // world.y_label.cylinders[1]
    {14, 909, 910, 0, 0, 0, false},           // world.x_label.cylinders[2]
    {13, 918, 926, 0, 0, 0, false},           // world.x_label.cylinders[1]
    {9, 56, 57, 0, kGravityGreen, 0, false},  // world.gravityArrowHead
    {8, 58, 59, 0, kGravityGreen, 0, false},  // world.gravityArrowLine
    {3, 64, 65, 0, 0, 0, false},              // world.x_arrowHead
    {2, 66, 67, 0, 0, 0, false},              // world.x_arrowLine
};

// Form = kFormBase + code * kFormScale.
constexpr double kFormBase = 9.87e25;
constexpr double kFormScale = 1e20;

// Below this length a length vector gives no direction: the x axis is taken.
constexpr double kShortestLength = 1e-10;
// e_x counts as parallel to the y axis up to this squared length of their cross product, and
// as parallel to the z axis up to this |e_x[1]|.
constexpr double kParallelLimit = 1e-6;
// The auxiliary width vector is divided by this instead of a smaller length.
constexpr double kShortestWidth = 1e-13;

// Where the direction values of a shape are stored: e_x and e_y from their first element.
struct DirectionSlots {
  int absNx;
  int ex;
  int ey;
};
constexpr DirectionSlots kBodyCylinder = {49, 813, 810};

void storeDirection(DATA* data, const DirectionSlots& slots, const Direction& d) {
  double* alg = data->algebraics;
  alg[slots.absNx] = d.absNx;
  for (int k = 0; k < 3; ++k) alg[slots.ex + k] = d.ex[k];
  for (int k = 0; k < 3; ++k) alg[slots.ey + k] = d.ey[k];
}

struct LabelRow {
  int frameAlg;  // R_rel[1,1], row by row
  double nx[3], ny[3];
  int axis;  // the world axis the label is placed on, from 0
};
// In the order of enum Label.
constexpr LabelRow kLabels[] = {
    {938, {1, 0, 0}, {0, 1, 0}, 0},
    {900, {0, 1, 0}, {-1, 0, 0}, 1},
    {862, {0, 0, 1}, {0, 1, 0}, 2},
};

// The y label's coordinates lines[1,2,2], lines[2,1,2], lines[2,2,1], lines[2,2,2].
constexpr int kYLine122 = 564, kYLine212 = 563, kYLine221 = 565, kYLine222 = 566;

// A coordinate of a label line in the plane of the label (along rows 1 and 2 of R_rel), or a
// difference of two: s is world.scaledLabel; the y label's own coordinates are read back from
// their slots. A term with the coordinate none is not formed at all.
enum class Term { none, s, minusS, yLine122, yLine212, yLine221, yLine222MinusYLine212 };

enum class SizeForm {
  sumOfSquares,   // sqrt(dx*dx + dy*dy) of the terms formed
  doubledSquare,  // sqrt((dx + dx)*dx), for the lines as long across as along
};

struct LabelLineRow {
  Label label;
  int rAlg;  // r[1], or -1 where the line starts at the label's origin
  int lengthDirectionAlg;
  DirectionSlots direction;
  int sizeAlg;
  Term startX, startY;  // p1
  Term dx, dy;          // p2 - p1
  SizeForm size;
};
// In the order of enum LabelLine.
// clang-format off
constexpr LabelLineRow kLabelLines[] = {
    {Label::x, -1, 935, {933, 930, 927}, 934, Term::none, Term::none, Term::s, Term::s,
     SizeForm::doubledSquare},
    {Label::x, 923, 920, {917, 914, 911}, 919, Term::none, Term::s, Term::s, Term::minusS,
     SizeForm::doubledSquare},
    {Label::y, 885, 882, {880, 877, 874}, 881, Term::none, Term::yLine212, Term::yLine221,
     Term::yLine222MinusYLine212, SizeForm::sumOfSquares},
    {Label::y, -1, 897, {895, 892, 889}, 896, Term::none, Term::none, Term::s, Term::yLine122,
     SizeForm::sumOfSquares},
    {Label::z, -1, 859, {857, 854, 851}, 858, Term::none, Term::none, Term::s, Term::none,
     SizeForm::sumOfSquares},
    {Label::z, 847, 844, {841, 838, 835}, 843, Term::none, Term::s, Term::s, Term::none,
     SizeForm::sumOfSquares},
    {Label::z, 830, 827, {825, 822, 819}, 826, Term::none, Term::s, Term::s, Term::minusS,
     SizeForm::doubledSquare},
};
// clang-format on

std::optional<double> termValue(const DATA* data, Term t) {
  const double* alg = data->algebraics;
  const double s = data->parameters[kScaledLabelPar];
  switch (t) {
    case Term::none:
      return std::nullopt;
    case Term::s:
      return s;
    case Term::minusS:
      return -s;
    case Term::yLine122:
      return alg[kYLine122];
    case Term::yLine212:
      return alg[kYLine212];
    case Term::yLine221:
      return alg[kYLine221];
    case Term::yLine222MinusYLine212:
      return alg[kYLine222] - alg[kYLine212];
  }
  return std::nullopt;
}

// A sum of the terms that are formed, left to right.
class FormedSum {
 public:
  FormedSum& operator+=(std::optional<double> term) {
    if (term) value_ = value_ ? *value_ + *term : *term;
    return *this;
  }
  double value() const { return value_.value_or(0.0); }

 private:
  std::optional<double> value_;
};

// term * factor, when the term is formed.
std::optional<double> times(std::optional<double> term, double factor) {
  if (!term) return std::nullopt;
  return *term * factor;
}

real_array_t cross(const real_array_t& a, const real_array_t& b) {
  real_array_t c;
  cross_alloc_real_array(&a, &b, &c);
  return c;
}

}  // namespace

void packShapes(DATA* data, std::initializer_list<ShapeStep> steps) {
  for (const ShapeStep& step : steps) {
    const ShapeRow& row = kShapes[static_cast<int>(step.shape)];
    if (step.value == ShapeValue::form) {
      data->algebraics[row.formAlg] = shapeForm(data->stringVariables.parameters[row.shapeTypePar]);
      continue;
    }
    const double specular = row.worldSpecular ? data->parameters[kSpecularPar] : 0.0;
    data->algebraics[row.materialAlg] =
        _Modelica_Mechanics_MultiBody_Visualizers_Advanced_Shape_PackMaterial(row.red, row.green,
                                                                              row.blue, specular);
  }
}

modelica_real shapeForm(const char* shapeType) {
  return kFormBase +
         _Modelica_Mechanics_MultiBody_Visualizers_Advanced_Shape_PackShape(shapeType) * kFormScale;
}

Direction shapeDirection(const modelica_real (&n)[3]) {
  Direction d;
  d.absNx = checkedSqrt((n[0] * n[0] + n[1] * n[1]) + n[2] * n[2]);
  for (int k = 0; k < 3; ++k) {
    if (d.absNx < kShortestLength) {
      d.ex[k] = k == 0 ? 1.0 : 0.0;
    } else {
      d.ex[k] = n[k] / d.absNx;
    }
  }
  // One evaluation serves the three elements of e_y: they would repeat it with the same values
  // and the same checks.
  const state mark = get_memory_state();
  const double ex1 = d.ex[0], ex3 = d.ex[2];
  const real_array_t ex = vector3(d.ex[0], d.ex[1], d.ex[2]);
  // The y axis, unless e_x lies (nearly) along it: then the x axis.
  const bool offY = ex3 * ex3 + ex1 * ex1 > kParallelLimit || std::fabs(ex1) > kParallelLimit;
  const real_array_t w = offY ? vector3(0.0, 1.0, 0.0) : vector3(1.0, 0.0, 0.0);
  const real_array_t u = cross(ex, w);
  real_array_t v;
  if (checkedSqrt(mul_real_scalar_product(&u, &u)) >= kShortestWidth) {
    div_alloc_real_array_scalar(&u, checkedSqrt(mul_real_scalar_product(&u, &u)), &v);
  } else {
    div_alloc_real_array_scalar(&u, kShortestWidth, &v);
  }
  const real_array_t ey = cross(v, ex);
  for (int k = 0; k < 3; ++k) d.ey[k] = real_get(&ey, k);
  restore_memory_state(mark);
  return d;
}

void storeBodyCylinderDirection(DATA* data) {
  const double* r = data->parameters + kBodyRCMPar;
  storeDirection(data, kBodyCylinder, shapeDirection({r[0], r[1], r[2]}));
}

modelica_real bodyCylinderLength(const modelica_real (&r)[3], modelica_real sphereDiameter,
                                 modelica_real cylinderDiameter) {
  const auto length = [&] { return checkedSqrt((r[0] * r[0] + r[1] * r[1]) + r[2] * r[2]); };
  if (!(length() > sphereDiameter * 0.5)) return 0.0;
  const double L = length();
  return cylinderDiameter > sphereDiameter * 1.1 ? L - sphereDiameter * 0.5 : L;
}

void storeLabelFrame(DATA* data, Label label) {
  const LabelRow& row = kLabels[static_cast<int>(label)];
  const state mark = get_memory_state();
  const real_array_t T =
      _Modelica_Mechanics_MultiBody_Frames_TransformationMatrices_from__nxy(
          vector3(row.nx[0], row.nx[1], row.nx[2]), vector3(row.ny[0], row.ny[1], row.ny[2]))
          .targ1;
  // Stored from [3,3] back to [1,1].
  for (int i = 2; i >= 0; --i)
    for (int j = 2; j >= 0; --j) data->algebraics[row.frameAlg + 3 * i + j] = real_get_2D(&T, i, j);
  restore_memory_state(mark);
}

void storeYLabelCoordinates(DATA* data) {
  const double s = data->parameters[kScaledLabelPar];
  double* alg = data->algebraics;
  alg[kYLine122] = s * 1.5;
  alg[kYLine212] = 1.5 * s;
  alg[kYLine221] = 0.5 * s;
  alg[kYLine222] = 0.75 * s;
}

void storeLabelLine(DATA* data, LabelLine line) {
  const LabelLineRow& row = kLabelLines[static_cast<int>(line)];
  const LabelRow& label = kLabels[static_cast<int>(row.label)];
  double* alg = data->algebraics;
  const auto R = [&](int i, int j) { return alg[label.frameAlg + 3 * (i - 1) + (j - 1)]; };
  const std::optional<double> p1x = termValue(data, row.startX), p1y = termValue(data, row.startY);
  const std::optional<double> dx = termValue(data, row.dx), dy = termValue(data, row.dy);

  if (row.rAlg >= 0) {
    for (int j = 1; j <= 3; ++j) {
      FormedSum r;
      r += times(p1x, R(1, j));
      r += times(p1y, R(2, j));
      if (j - 1 == label.axis) r += data->parameters[kLabelStartPar];
      alg[row.rAlg + j - 1] = r.value();
    }
  }
  double n[3];
  for (int j = 1; j <= 3; ++j) {
    FormedSum lengthDirection;
    lengthDirection += times(dx, R(1, j));
    lengthDirection += times(dy, R(2, j));
    n[j - 1] = alg[row.lengthDirectionAlg + j - 1] = lengthDirection.value();
  }
  storeDirection(data, row.direction, shapeDirection(n));

  double squared;
  if (row.size == SizeForm::doubledSquare) {
    squared = (*dx + *dx) * *dx;
  } else {
    FormedSum sum;
    sum += times(dx, dx.value_or(0.0));
    sum += times(dy, dy.value_or(0.0));
    squared = sum.value();
  }
  alg[row.sizeAlg] = checkedSqrt(squared);
}

}  // namespace swaybody
