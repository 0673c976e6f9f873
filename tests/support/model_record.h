// For unit tests of a real model's code: the record as the start-up creates it (the model's
// initializeDataStruc, the runtime's arrays, setLocalData, globalData) with the event data the
// model's relations live in, and the runtime globals a model evaluation may change cleared
// before and after.
#ifndef KSV_TEST_MODEL_RECORD_H
#define KSV_TEST_MODEL_RECORD_H

#include <gtest/gtest.h>

#include <cstdlib>

#include "simulation_events.h"
#include "simulation_runtime.h"

namespace ksv_test {

class ModelRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearRuntimeGlobals();
    data = initializeDataStruc();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(initializeDataStruc2(data), data);
    setLocalData(data);
    globalData = data;
    ASSERT_EQ(initializeEventData(), 0);
  }
  void TearDown() override {
    deinitializeEventData();
    deInitializeDataStruc2(data);
    std::free(data);
    data = nullptr;
    globalData = nullptr;
    clearRuntimeGlobals();
  }

  static void clearRuntimeGlobals() {
    sim_verbose = 0;
    modelErrorCode = 0;
    terminationAssert = 0;
    TermInfo = {};
    setTermMsg("");
  }

  DATA* data = nullptr;
};

}  // namespace ksv_test

#endif
