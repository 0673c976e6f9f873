// Swaybody's equations: the pendulum's derivatives through the 3x3 linear system of the
// joint, the variables that only the results need, the pass over every block inside the
// event iteration, and the start values and residuals of the initialization.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Swaybody_function_support.h"
#include "Swaybody_functions.h"
#include "Swaybody_model.h"
#include "model_time_measurement.h"

extern "C" {
// LAPACK's dense solver (Debian's liblapack, 32-bit integers).
void dgesv_(const fortran_integer* n, const fortran_integer* nrhs, double* a,
            const fortran_integer* lda, fortran_integer* ipiv, double* b,
            const fortran_integer* ldb, fortran_integer* info);
}

namespace {

using namespace swaybody;

const char* const kUnit = "Swaybody";
constexpr modelica_integer kUniformGravity = 2;
// The body's rotational inertia about the joint axis that the system carries as a constant.
constexpr double kAxisInertia = 0.001;
// The joint's linear system is the one profile block.
constexpr int kJointSystemBlock = 0;

double& state_(int i) { return localData->states[i]; }
double& alg_(int i) { return localData->algebraics[i]; }
double par_(int i) { return localData->parameters[i]; }

// The two places that solve the joint's system; the number names each in its messages.
struct LinearSystem {
  int number;
  const char* matrixCheck;
  const char* rhsCheck;
};
constexpr LinearSystem kOdeSystem = {5648, "A5648 != 0", "b5648 != 0"};
constexpr LinearSystem kDaeSystem = {5676, "A5676 != 0", "b5676 != 0"};
constexpr fortran_integer kN = 3;
constexpr fortran_integer kOneRhs = 1;

// Solves the joint's system for rev.frame_b.f[2], der(der(rev.phi)) and rev.frame_b.f[1]
// and stores them with der(rev.w); it needs the rotation, the gravity and rev.frame_b.t[3] of
// this evaluation. A singular matrix stores nothing: it prints the time, and ERROR_LINSYS in
// modelErrorCode ends the run after the step.
void solveJointSystem(const LinearSystem& sys) {
  KSV_PROFILE_BLOCK(localData, kJointSystemBlock);
  const double m = par_(par::m), r1 = par_(par::rCM1), r2 = par_(par::rCM2);
  const double w = state_(st::w);
  const double g1 = alg_(alg::g0), g2 = alg_(alg::g0 + 1);
  double* A = real_alloc(kN * kN);
  KSV_CHECK_TEXT(A != nullptr, sys.matrixCheck, kUnit);
  std::memset(A, 0, sizeof(double) * kN * kN);
  double* b = real_alloc(kN);
  KSV_CHECK_TEXT(b != nullptr, sys.rhsCheck, kUnit);
  std::memset(b, 0, sizeof(double) * kN);
  // Column after column, as LAPACK reads a matrix with leading dimension 3.
  A[0] = r1;
  A[1] = -1.0;
  A[3] = -kAxisInertia;
  A[4] = (-m) * r1;
  A[5] = r2 * m;
  A[6] = -r2;
  A[8] = -1.0;
  b[0] = alg_(alg::frameBT3);
  b[1] = ((-(w * w)) * (m * r2) - (g2 * m) * alg_(alg::T22)) - (g1 * m) * alg_(alg::T21);
  b[2] = ((-(w * w)) * (m * r1) - (g2 * m) * alg_(alg::T12)) - (g1 * m) * alg_(alg::T11);
  auto* ipiv = static_cast<fortran_integer*>(std::calloc(kN, sizeof(fortran_integer)));
  KSV_CHECK_TEXT(ipiv != nullptr, "ipiv != 0", kUnit);
  fortran_integer info = 0;
  dgesv_(&kN, &kOneRhs, A, &kN, ipiv, b, &kN, &info);
  std::free(ipiv);
  if (info > 0) {
    std::printf(
        "Error solving linear system of equations (no. %d) at time %f, system is singular.\n",
        sys.number, localData->timeValue);
    modelErrorCode = ERROR_LINSYS;
    return;
  }
  alg_(alg::frameBF2) = b[0];
  alg_(alg::derDerPhi) = b[1];
  alg_(alg::frameBF1) = b[2];
  localData->statesDerivatives[st::w] = b[1];
}

void angleDerivative() { localData->statesDerivatives[st::phi] = state_(st::w); }

// rev.R_rel.T, the planar rotation about the joint axis.
void rotation() {
  const double phi = state_(st::phi);
  alg_(alg::T22) = std::cos(phi);
  alg_(alg::T21) = -std::sin(phi);
  alg_(alg::T12) = std::sin(phi);
  alg_(alg::T11) = std::cos(phi);
}

void rotationDerivatives() {
  const double phi = state_(st::phi), w = state_(st::w);
  alg_(alg::derT11) = (-w) * std::sin(phi);
  alg_(alg::derT12) = std::cos(phi) * w;
  alg_(alg::derT21) = (-w) * std::cos(phi);
  alg_(alg::derT22) = (-w) * std::sin(phi);
}

// body.g_0: the uniform field at the centre of mass, resolved in the world frame.
void gravityAtBody() {
  const double r1 = par_(par::rCM1), r2 = par_(par::rCM2), r3 = par_(par::rCM3);
  const real_array_t r = vector3(r1 * alg_(alg::T11) + r2 * alg_(alg::T21),
                                 r1 * alg_(alg::T12) + r2 * alg_(alg::T22), r3);
  const real_array_t field = vector3(0.0, -par_(par::g), 0.0);
  const auto gravity = _Modelica_Mechanics_MultiBody_Parts_Body_world____gravityAcceleration(
      r, kUniformGravity, field, par_(par::mue));
  copy_real_array_data_mem(&gravity.targ1, &alg_(alg::g0));
}

void axialForce() { alg_(alg::frameBF3) = alg_(alg::g0 + 2) * par_(par::m); }

void damperTorque() { alg_(alg::frameBT3) = state_(st::w) * par_(par::damping); }

void relativeAngle() { alg_(alg::damperPhiRel) = state_(st::phi) - par_(par::phi0); }

// The sphere's and the cylinder's direction vectors in the world frame.
void visualVectors() {
  const double T11 = alg_(alg::T11), T12 = alg_(alg::T12);
  const double T21 = alg_(alg::T21), T22 = alg_(alg::T22);
  const double s1 = alg_(alg::sphereRShape1), r2 = par_(par::rCM2);
  const double ey1 = alg_(alg::cylinderEy1), ey2 = alg_(alg::cylinderEy2);
  const double ex1 = alg_(alg::cylinderEx1), ex2 = alg_(alg::cylinderEx2);
  alg_(alg::sphereRvis2) = T12 * s1 + T22 * r2;
  alg_(alg::sphereRvis1) = s1 * T11 + T21 * r2;
  alg_(alg::cylinderRy2) = T12 * ey1 + T22 * ey2;
  alg_(alg::cylinderRy1) = ey1 * T11 + ey2 * T21;
  alg_(alg::cylinderRx2) = T12 * ex1 + T22 * ex2;
  alg_(alg::cylinderRx1) = ex1 * T11 + ex2 * T21;
}

// rev.frame_b.t[1] and [2] from the solved forces and f3.
void cutTorques() {
  const double r1 = par_(par::rCM1), r2 = par_(par::rCM2), r3 = par_(par::rCM3);
  const double f3 = alg_(alg::frameBF3);
  alg_(alg::frameBT1) = f3 * r2 - alg_(alg::frameBF2) * r3;
  alg_(alg::frameBT2) = r3 * alg_(alg::frameBF1) - r1 * f3;
}

// The cut force and torque at frame_a: those at frame_b turned back by the rotation.
void frameAForces() {
  const double T11 = alg_(alg::T11), T12 = alg_(alg::T12);
  const double T21 = alg_(alg::T21), T22 = alg_(alg::T22);
  const double t1 = alg_(alg::frameBT1), t2 = alg_(alg::frameBT2);
  const double f1 = alg_(alg::frameBF1), f2 = alg_(alg::frameBF2);
  alg_(alg::frameAT1) = (-T11) * t1 + (-T21) * t2;
  alg_(alg::frameAT2) = t1 * (-T12) + t2 * (-T22);
  alg_(alg::frameAF1) = (-T11) * f1 + (-T21) * f2;
  alg_(alg::frameAF2) = f1 * (-T12) + f2 * (-T22);
}

const char* const kStartTrace = "Setting variable start value: %s(start=%f)\n";

}  // namespace

extern "C" {

int functionODE(void) {
  const state mark = get_memory_state();
  angleDerivative();
  rotation();
  gravityAtBody();
  damperTorque();
  solveJointSystem(kOdeSystem);
  restore_memory_state(mark);
  return 0;
}

int functionAlgebraics(void) {
  const state mark = get_memory_state();
  rotationDerivatives();
  axialForce();
  visualVectors();
  relativeAngle();
  cutTorques();
  frameAForces();
  restore_memory_state(mark);
  return 0;
}

int functionDAE(int* needToIterate) {
  *needToIterate = 0;
  inUpdate = localData->init == 0 ? 1 : 0;
  const state mark = get_memory_state();
  rotationDerivatives();
  angleDerivative();
  rotation();
  gravityAtBody();
  axialForce();
  visualVectors();
  relativeAngle();
  damperTorque();
  solveJointSystem(kDaeSystem);
  cutTorques();
  frameAForces();
  restore_memory_state(mark);
  inUpdate = 0;
  return 0;
}

int initial_function(void) {
  const auto row3 = [](int first) {
    return par_(first) * par_(par::RStartT31) + (par_(first + 1) * par_(par::RStartT31 + 1) +
                                                 par_(first + 2) * par_(par::RStartT31 + 2));
  };
  state_(st::w) = row3(par::w0Start1);
  alg_(alg::derDerPhi) = row3(par::z0Start1);
  // The names are the compiler's identifier forms of rev.w and der(der(rev.phi)).
  if (sim_verbose >= LOG_INIT) {
    std::printf(kStartTrace, "$Prev$Pw", state_(st::w));
    std::printf(kStartTrace, "$P$DER$P$DER$Prev$Pphi", alg_(alg::derDerPhi));
  }
  return 0;
}

int initial_residual(double) {
  const state mark = get_memory_state();
  const struct {
    int state;
    const char* equation;
  } residuals[] = {{st::w, "rev.w - pre(rev.w)"}, {st::phi, "rev.phi - pre(rev.phi)"}};
  int i = 0;
  for (const auto& r : residuals) {
    const double value = state_(r.state) - localData->states_saved[r.state];
    localData->initialResiduals[i] = value;
    if (sim_verbose == LOG_RES_INIT)
      std::printf(" Residual[%d] : %s = %f\n", i + 1, r.equation, value);
    ++i;
  }
  restore_memory_state(mark);
  return 0;
}

}  // extern "C"
