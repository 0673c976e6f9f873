/* Test fixture for Kinkblend's model code: the record as the start-up creates it, with the
 * event data the model's relations live in, and the runtime globals it reads cleared. */
#ifndef KINKBLEND_FIXTURE_H
#define KINKBLEND_FIXTURE_H

#include "model_record.h"
#include "simulation_runtime.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

extern "C" void residualFunc3(const fortran_integer* n, const double* v, double* fvec,
                              fortran_integer* iflag);

namespace kinkblend {

/* Places of the real algebraic variables; the nonlinear solver orders them (y, x, z). */
constexpr int kZ = 0, kY = 1, kX = 2;
using Vec3 = std::array<double, 3>;

class ModelTest : public ksv_test::ModelRecordTest {
 protected:

  /* Sets the time and makes both history points equal to it, so that a solve starts from the
   * present values. */
  void at(double t) { data->timeValue = data->oldTime = data->oldTime2 = t; }
  void setYXZ(const Vec3& v) {
    data->algebraics[kY] = v[0];
    data->algebraics[kX] = v[1];
    data->algebraics[kZ] = v[2];
  }
  Vec3 yxz() const { return {data->algebraics[kY], data->algebraics[kX], data->algebraics[kZ]}; }
  bool a() const { return data->boolVariables.algebraics[0] != 0; }
  void setA(bool value) { data->boolVariables.algebraics[0] = value; }
};

}  // namespace kinkblend

#endif
