/* Test fixture for Swaybody's model code: the record as the start-up creates it, filled from
 * the shipped start-value file, with its pre-value arrays, and the runtime globals the model
 * touches cleared. */
#ifndef SWAYBODY_FIXTURE_H
#define SWAYBODY_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Swaybody_model.h"
#include "argv.h"
#include "simulation_events.h"
#include "simulation_input_xml.h"

namespace swaybody_test {

/* Clears what a model evaluation may leave in the runtime's globals. */
inline void clearRuntimeGlobals() {
  sim_verbose = 0;
  modelErrorCode = 0;
  terminationAssert = 0;
  TermInfo = {};
  setTermMsg("");
}

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearRuntimeGlobals();
    data = initializeDataStruc();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(initializeDataStruc2(data), data);
    setLocalData(data);
    globalData = data;
    ASSERT_EQ(initializeEventData(), 0);
    ksv_test::Args args({"Swaybody", "-f", SWAYBODY_INIT_FILE});
    double start, stop, stepSize, tolerance;
    long outputSteps;
    std::string method, format, filter;
    read_input_xml(args.argc(), args.argv(), data, &start, &stop, &stepSize, &outputSteps,
                   &tolerance, &method, &format, &filter);
  }
  void TearDown() override {
    deinitializeEventData();
    deInitializeDataStruc2(data);
    std::free(data);
    globalData = nullptr;
    swaybody::localData = nullptr;
    clearRuntimeGlobals();
  }

  double& alg(int i) { return data->algebraics[i]; }
  double& par(int i) { return data->parameters[i]; }

  /* Runs f with standard output captured and returns what it printed. */
  template <typename F>
  std::string printed(F f) {
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  DATA* data = nullptr;
};

}  // namespace swaybody_test

#endif
