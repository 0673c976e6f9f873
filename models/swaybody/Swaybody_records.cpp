/* Record descriptions of Swaybody's compiled functions: the orientation record. */
#include "Swaybody_functions.h"

extern "C" {

const char* Modelica_Mechanics_MultiBody_Frames_Orientation__desc__fields[2] = {"T", "w"};

const struct record_description Modelica_Mechanics_MultiBody_Frames_Orientation__desc = {
    "Modelica_Mechanics_MultiBody_Frames_Orientation",
    "Modelica.Mechanics.MultiBody.Frames.Orientation",
    Modelica_Mechanics_MultiBody_Frames_Orientation__desc__fields};

}  // extern "C"
