// What Swaybody's model files share: the model's pointer to the data record and the places
// in the record of the variables its equations use.
#ifndef SWAYBODY_MODEL_H
#define SWAYBODY_MODEL_H

#include "Swaybody_tables.h"
#include "simulation_runtime.h"

namespace swaybody {

// The one data record, set by setLocalData.
extern DATA* localData;

// Places in states.
namespace st {
constexpr int phi = 0;  // rev.phi
constexpr int w = 1;    // rev.w
}  // namespace st

// Places in algebraics.
namespace alg {
constexpr int derDerPhi = 0;  // der(der(rev.phi))
constexpr int damperPhiRel = 1;
constexpr int derT11 = 68;  // der(rev.R_rel.T[1,1]), followed by [1,2], [2,1], [2,2]
constexpr int derT12 = 69;
constexpr int derT21 = 70;
constexpr int derT22 = 71;
constexpr int frameAF1 = 72;  // rev.frame_a.f[1]
constexpr int frameAF2 = 73;
constexpr int frameAT1 = 74;  // rev.frame_a.t[1]
constexpr int frameAT2 = 75;
constexpr int frameBF1 = 76;  // rev.frame_b.f[1]
constexpr int frameBF2 = 77;
constexpr int frameBF3 = 78;
constexpr int frameBT1 = 79;  // rev.frame_b.t[1]
constexpr int frameBT2 = 80;
constexpr int frameBT3 = 81;
constexpr int T11 = 82;  // rev.R_rel.T[1,1]
constexpr int T12 = 83;
constexpr int T21 = 85;
constexpr int T22 = 86;
constexpr int g0 = 91;           // body.g_0[1], followed by [2] and [3]
constexpr int cylinderRx1 = 94;  // body.cylinder.rxvisobj[1]
constexpr int cylinderRx2 = 95;
constexpr int cylinderRy1 = 96;  // body.cylinder.ryvisobj[1]
constexpr int cylinderRy2 = 97;
constexpr int sphereRvis1 = 98;  // body.sphere.rvisobj[1]
constexpr int sphereRvis2 = 99;
constexpr int sphereRShape1 = 809;  // body.sphere.r_shape[1]
constexpr int cylinderEy1 = 810;    // body.cylinder.e_y[1]
constexpr int cylinderEy2 = 811;
constexpr int cylinderEx1 = 813;  // body.cylinder.e_x[1]
constexpr int cylinderEx2 = 814;
}  // namespace alg

// Places in parameters.
namespace par {
constexpr int g = 1;         // world.g
constexpr int mue = 2;       // world.mue
constexpr int phi0 = 33;     // rev.fixed.phi0
constexpr int damping = 36;  // damper.d
constexpr int m = 37;        // body.m
constexpr int rCM1 = 58;     // body.r_CM[1]
constexpr int rCM2 = 59;
constexpr int rCM3 = 60;
constexpr int w0Start1 = 64;   // body.w_0_start[1], followed by [2] and [3]
constexpr int z0Start1 = 67;   // body.z_0_start[1], followed by [2] and [3]
constexpr int RStartT31 = 85;  // body.R_start.T[3,1], followed by [3,2] and [3,3]
}  // namespace par

}  // namespace swaybody

#endif
