// The time-invariant values of Swaybody's visual shapes that the bound parameters compute:
// packed materials and shape forms, the direction of the shapes with a fixed length vector,
// the three label frames and the lines of the axis labels.
#ifndef SWAYBODY_VISUAL_SHAPES_H
#define SWAYBODY_VISUAL_SHAPES_H

#include <initializer_list>

#include "simulation_runtime.h"

namespace swaybody {

// The shapes with a material and a form, in the order of their material calls.
enum class VisualShape {
  bodySphere,
  bodyCylinder,
  revCylinder,
  zLabelLine3,
  zLabelLine2,
  zLabelLine1,
  zArrowLine,
  yArrowLine,
  zArrowHead,
  yLabelLine2,
  yArrowHead,
  yLabelLine1,
  xLabelLine2,
  xLabelLine1,
  gravityArrowHead,
  gravityArrowLine,
  xArrowHead,
  xArrowLine,
};

enum class ShapeValue { material, form };
struct ShapeStep {
  ShapeValue value;
  VisualShape shape;
};

// Stores the packed material or the form of each shape, in the order given.
void packShapes(DATA* data, std::initializer_list<ShapeStep> steps);

// 9.87e25 + 1e20 times the shape code of the name (1.2 for a name outside the coder's table).
modelica_real shapeForm(const char* shapeType);

// Length, unit vector and width direction of a shape whose length vector is n; the width
// direction is taken as close to the y axis as e_x allows. A zero n gives e_x = {1, 0, 0}; a
// NaN in n records the sqrt model error and gives NaN values.
struct Direction {
  modelica_real absNx;
  modelica_real ex[3];
  modelica_real ey[3];
};
Direction shapeDirection(const modelica_real (&n)[3]);

// The body cylinder: its direction from body.r_CM, and its length, which leaves out the
// sphere's radius when the cylinder is wider than the sphere.
void storeBodyCylinderDirection(DATA* data);
modelica_real bodyCylinderLength(const modelica_real (&r)[3], modelica_real sphereDiameter,
                                 modelica_real cylinderDiameter);

enum class Label { x, y, z };
// The label's constant rotation R_rel.
void storeLabelFrame(DATA* data, Label label);

// The y label's line coordinates that its lines read back.
void storeYLabelCoordinates(DATA* data);

enum class LabelLine { x1, x2, y2, y1, z1, z2, z3 };
// A line of a label: its position (where it does not start at the label's origin), length
// direction, direction values and length, from world.scaledLabel and world.labelStart.
void storeLabelLine(DATA* data, LabelLine line);

}  // namespace swaybody

#endif
