// The table of Swaybody's declared limits: which elements, their range, the message and the
// declaration's position.
#include "Swaybody_limit_checks.h"

#include "Swaybody_function_support.h"

namespace swaybody {

namespace {

// The declaration files, used only as the file part of each row's position; the two label colours
// share one position in kVisualizers.
constexpr const char* kPackage = "libraries/Modelica 3.1/Mechanics/MultiBody/package";
constexpr const char* kVisualizers = "libraries/Modelica 3.1/Mechanics/MultiBody/Visualizers";
constexpr const char* kJoints = "libraries/Modelica 3.1/Mechanics/MultiBody/Joints";
constexpr const char* kParts = "libraries/Modelica 3.1/Mechanics/MultiBody/parts";
constexpr const char* kRotational = "libraries/Modelica 3.1/Mechanics/Rotational";

// Selects the array that withinLimit reads (intVariables.algebraics, intVariables.parameters or
// parameters) and whether upper is tested.
enum class Limited { intAlgebraic, intParameter, realParameter };

// An integer element passes within lower..upper, a real one at lower or above.
struct LimitRow {
  // The row covers the count consecutive elements from index first of the array its kind selects.
  Limited kind;
  int first;
  int count;
  double lower;
  double upper;
  const char* message;
  ksv_fileInfo position;
};

constexpr int kColourLevels = 255;  // a colour component lies within 0..255
constexpr int kFirstAxis = 1, kLastAxis = 3;
// The lower bound of the products of inertia.
constexpr double kLowestProduct = -1e60;

// Start line and column, then end line and column, of the declaration; the remaining field is left
// 0.
constexpr ksv_fileInfo declaredAt(const char* file, int lineStart, int colStart, int lineEnd,
                                  int colEnd) {
  return {file, lineStart, colStart, lineEnd, colEnd, 0};
}

// Three integer algebraics, each within 0..255: colour(3, ...) checks algebraics 3, 4 and 5, so
// the nine colour rows cover indices 0..26.
constexpr LimitRow colour(int first, const char* message, ksv_fileInfo position) {
  return {Limited::intAlgebraic, first, 3, 0, kColourLevels, message, position};
}
// One real parameter that must be at least 0; -0.0 passes, NaN fails.
constexpr LimitRow nonNegative(int par, const char* message, ksv_fileInfo position) {
  return {Limited::realParameter, par, 1, 0.0, 0.0, message, position};
}
// Only a value below -1e60, or a NaN, fails.
constexpr LimitRow product(int par, const char* message, ksv_fileInfo position) {
  return {Limited::realParameter, par, 1, kLowestProduct, 0.0, message, position};
}
// Three integer parameters, each an axis 1..3: sequence(6, ...) checks parameters 6, 7 and 8.
constexpr LimitRow sequence(int first, const char* message, ksv_fileInfo position) {
  return {Limited::intParameter, first, 3, kFirstAxis, kLastAxis, message, position};
}

// Table order is check order, so when several elements fail, the message of the last failing row
// is the one that remains. The rows cover 27 colour, 17 non-negative, 3 product and 6 sequence
// elements, which is 53 in all. Real indices match the par places of Swaybody_model.h, such as mue
// 2, damper.d 36 and body.m 37.
constexpr LimitRow kLimits[] = {
    colour(0, "Variable world.axisColor_x out of limit", declaredAt(kPackage, 985, 3, 987, 114)),
    colour(3, "Variable world.axisColor_y out of limit", declaredAt(kPackage, 988, 3, 989, 114)),
    colour(6, "Variable world.gravityArrowColor out of limit",
           declaredAt(kPackage, 1007, 3, 1010, 101)),
    colour(9, "Variable world.gravitySphereColor out of limit",
           declaredAt(kPackage, 1016, 3, 1019, 99)),
    colour(12, "Variable world.x_label.color out of limit",
           declaredAt(kVisualizers, 1376, 7, 1378, 25)),
    colour(15, "Variable world.y_label.color out of limit",
           declaredAt(kVisualizers, 1376, 7, 1378, 25)),
    colour(18, "Variable rev.cylinderColor out of limit", declaredAt(kJoints, 259, 5, 261, 90)),
    colour(21, "Variable body.sphereColor out of limit", declaredAt(kParts, 641, 5, 645, 27)),
    colour(24, "Variable body.cylinderColor out of limit", declaredAt(kParts, 652, 5, 656, 27)),
    nonNegative(2, "Variable world.mue out of limit", declaredAt(kPackage, 969, 3, 973, 79)),
    nonNegative(3, "Variable world.gravitySphereDiameter out of limit",
                declaredAt(kPackage, 1011, 3, 1015, 99)),
    nonNegative(7, "Variable world.defaultSpecularCoefficient out of limit",
                declaredAt(kPackage, 1050, 3, 1052, 40)),
    nonNegative(8, "Variable world.defaultN_to_m out of limit",
                declaredAt(kPackage, 1053, 3, 1055, 40)),
    nonNegative(9, "Variable world.defaultNm_to_m out of limit",
                declaredAt(kPackage, 1056, 3, 1058, 40)),
    nonNegative(10, "Variable world.axisLength out of limit",
                declaredAt(kPackage, 977, 3, 979, 114)),
    nonNegative(18, "Variable world.axisDiameter out of limit",
                declaredAt(kPackage, 980, 3, 982, 114)),
    nonNegative(25, "Variable world.gravityArrowDiameter out of limit",
                declaredAt(kPackage, 1002, 3, 1006, 101)),
    nonNegative(30, "Variable rev.cylinderLength out of limit",
                declaredAt(kJoints, 253, 5, 255, 90)),
    nonNegative(31, "Variable rev.cylinderDiameter out of limit",
                declaredAt(kJoints, 256, 5, 258, 90)),
    nonNegative(36, "Variable damper.d out of limit", declaredAt(kRotational, 1496, 7, 1497, 27)),
    nonNegative(37, "Variable body.m out of limit", declaredAt(kParts, 580, 5, 580, 63)),
    nonNegative(38, "Variable body.I_11 out of limit", declaredAt(kParts, 581, 5, 583, 81)),
    nonNegative(39, "Variable body.I_22 out of limit", declaredAt(kParts, 584, 5, 586, 81)),
    nonNegative(40, "Variable body.I_33 out of limit", declaredAt(kParts, 587, 5, 589, 81)),
    product(41, "Variable body.I_21 out of limit", declaredAt(kParts, 590, 5, 592, 81)),
    product(42, "Variable body.I_31 out of limit", declaredAt(kParts, 593, 5, 595, 81)),
    product(43, "Variable body.I_32 out of limit", declaredAt(kParts, 596, 5, 598, 81)),
    sequence(6, "Variable body.sequence_start out of limit", declaredAt(kParts, 618, 5, 620, 63)),
    nonNegative(44, "Variable body.sphereDiameter out of limit",
                declaredAt(kParts, 636, 5, 640, 27)),
    sequence(9, "Variable body.sequence_angleStates out of limit",
             declaredAt(kParts, 669, 5, 672, 29)),
    nonNegative(45, "Variable body.cylinderDiameter out of limit",
                declaredAt(kParts, 646, 5, 651, 27)),
};

// Integer values are compared with the double bounds, both ends inclusive: a colour of 255 passes
// and 256 fails.
bool withinLimit(const DATA* data, const LimitRow& row, int index) {
  switch (row.kind) {
    case Limited::intAlgebraic: {
      const modelica_integer x = data->intVariables.algebraics[index];
      return x >= row.lower && x <= row.upper;
    }
    case Limited::intParameter: {
      const modelica_integer x = data->intVariables.parameters[index];
      return x >= row.lower && x <= row.upper;
    }
    // Real rows leave the switch and reach the single lower-bound test below.
    case Limited::realParameter:
      break;
  }
  return data->parameters[index] >= row.lower;  // false for NaN
}

}  // namespace

// Nothing stops at the first failure. Each failing element records its row once, so a colour row
// with two bad components records the same message twice.
void checkLimits(const DATA* data) {
  for (const LimitRow& row : kLimits)
    for (int k = 0; k < row.count; ++k)
      if (!withinLimit(data, row, row.first + k)) recordModelFailure(row.message, row.position);
}

}  // namespace swaybody
