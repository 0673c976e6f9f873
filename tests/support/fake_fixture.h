// Fixture bases of the runtime unit tests: a fresh fake model around every test and, for the
// tests that read the emitted rows, a recorder as the result writer.
#ifndef FAKE_FIXTURE_H
#define FAKE_FIXTURE_H

#include "fake_model.h"

#include <gtest/gtest.h>

namespace fake {

/* Every test starts and ends with a fresh fake model (fake::reset()). */
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
};

/* A ModelTest whose result writer is rows, which keeps every emitted row. */
class RecordingTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    rows.install();
  }

  /* A fresh model and no rows, for the next case of a table. */
  void fresh() {
    reset();
    rows.rows.clear();
    rows.install();
  }

  Recorder rows;
};

}  // namespace fake

#endif
