// Swaybody's compiled shape-name coder and material packer of the visualisation, and the
// gravity field function of the body.
#include <cmath>
#include <cstring>

#include "Swaybody_function_support.h"
#include "Swaybody_functions.h"

namespace {

using swaybody::arrayResult;
using swaybody::at;
using swaybody::scalarResult;
using swaybody::vector3;

struct ShapeCode {
  const char* name;
  modelica_real code;
};
// Compared in this order; 107 and 109 belong to no name.
constexpr ShapeCode kShapeCodes[] = {{"box", 101},          {"sphere", 102},    {"cylinder", 103},
                                     {"pipecylinder", 110}, {"cone", 104},      {"pipe", 105},
                                     {"beam", 106},         {"gearwheel", 108}, {"spring", 111}};
constexpr modelica_real kUnknownShapeCode = 1.2;

// A component's clamps: above 1 it counts as 1; below the low threshold (or NaN) it takes the
// low value, which lies below the first level too.
struct Clamp {
  double lowThreshold;
  double lowValue;
  double scale;  // number of levels
};
constexpr Clamp kColour = {0.005, 0.01, 100.0};
constexpr Clamp kSpecular = {0.05, 0.1, 10.0};
constexpr double kHigh = 1.0;
constexpr int kRedWeight = 100000, kGreenWeight = 1000, kBlueWeight = 10;

// The integer part of mod(scale*x - 0.5, scale) of the clamped x. The clamps keep the
// argument within [0, scale - 0.5], so the conversion is defined for every input.
int level(double x, const Clamp& c) {
  if (x > kHigh) {
    x = kHigh;
  } else if (x < c.lowThreshold || std::isnan(x)) {
    x = c.lowValue;
  }
  return static_cast<int>(modelica_mod_real(c.scale * x - 0.5, c.scale));
}

constexpr modelica_integer kUniformGravity = 2;
constexpr modelica_integer kPointGravity = 3;

}  // namespace

extern "C" {

modelica_real _Modelica_Mechanics_MultiBody_Visualizers_Advanced_Shape_PackShape(
    const char* shapeType) {
  return scalarResult([&] {
    for (const ShapeCode& s : kShapeCodes) {
      if (std::strcmp(shapeType, s.name) == 0) return s.code;
    }
    return kUnknownShapeCode;
  });
}

modelica_real _Modelica_Mechanics_MultiBody_Visualizers_Advanced_Shape_PackMaterial(
    modelica_real r, modelica_real g, modelica_real b, modelica_real spec) {
  return scalarResult([&] {
    const int red = level(r, kColour);
    const int green = level(g, kColour);
    const int blue = level(b, kColour);
    const int specular = level(spec, kSpecular);
    return ((static_cast<double>(specular) + static_cast<double>(blue * kBlueWeight)) +
            static_cast<double>(green * kGreenWeight)) +
           static_cast<double>(red * kRedWeight);
  });
}

_Modelica_Mechanics_MultiBody_Parts_Body_world____gravityAcceleration_rettype
_Modelica_Mechanics_MultiBody_Parts_Body_world____gravityAcceleration(real_array_t r,
                                                                      modelica_integer gravityType,
                                                                      real_array_t g,
                                                                      modelica_real mue) {
  return {arrayResult({3}, [&] {
    if (gravityType == kUniformGravity) return vector3(at(g, 1), at(g, 2), at(g, 3));
    if (gravityType != kPointGravity) return vector3(0.0, 0.0, 0.0);
    const double r1 = at(r, 1), r2 = at(r, 2), r3 = at(r, 3);
    // mue*ri / (|r|^2 |r|), each element with a length of its own.
    const auto element = [&](double ri) {
      const double squared = r1 * r1 + (r2 * r2 + r3 * r3);
      return mue * ri / (squared * _Modelica_Math_Vectors_length(vector3(r1, r2, r3)));
    };
    const double e3 = element(r3);
    const double e2 = element(r2);
    const double e1 = element(r1);
    real_array_t value = vector3(e1, e2, e3);
    usub_real_array(&value);
    return value;
  })};
}

}  // extern "C"
