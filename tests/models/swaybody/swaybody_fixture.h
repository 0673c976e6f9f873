/* Test fixture for Swaybody's model code: the record as the start-up creates it, filled from
 * the shipped start-value file (or a copy with some start values changed), with its pre-value
 * arrays, and the runtime globals the model touches cleared; variables reached by name. */
#ifndef SWAYBODY_FIXTURE_H
#define SWAYBODY_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Swaybody_model.h"
#include "argv.h"
#include "model_record.h"
#include "process.h"
#include "simulation_events.h"
#include "simulation_input_xml.h"

namespace swaybody_test {

class ModelTest : public ksv_test::ModelRecordTest {
 protected:
  void SetUp() override {
    ksv_test::ModelRecordTest::SetUp();
    readStartValues(SWAYBODY_INIT_FILE);
  }
  void readStartValues(const std::string& file) {
    ksv_test::Args args({"Swaybody", "-f", file});
    double start, stop, stepSize, tolerance;
    long outputSteps;
    std::string method, format, filter;
    read_input_xml(args.argc(), args.argv(), data, &start, &stop, &stepSize, &outputSteps,
                   &tolerance, &method, &format, &filter);
  }
  /* Reads the shipped start-value file with the start values of the named variables
   * replaced. */
  void startWith(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::string text = ksv_test::readFile(SWAYBODY_INIT_FILE);
    for (const auto& [name, value] : changes) {
      const size_t at = text.find("name=\"" + name + "\"");
      ASSERT_NE(at, std::string::npos) << name;
      const size_t start = text.find("start=\"", at) + 7;
      text.replace(start, text.find('"', start) - start, value);
    }
    ksv_test::TempDir dir;
    ksv_test::writeFile(dir.file("Swaybody_init.xml"), text);
    readStartValues(dir.file("Swaybody_init.xml"));
  }

  /* A real variable (an algebraic variable or a parameter) or an integer variable (algebraic
   * or parameter) by its name in the model's tables. */
  double& real(const std::string& name) {
    if (double* v = find(swaybody::algvars_names, swaybody::NY, name, data->algebraics)) return *v;
    double* v = find(swaybody::param_names, swaybody::NP, name, data->parameters);
    EXPECT_NE(v, nullptr) << name;
    return v ? *v : unknownReal;
  }
  modelica_integer& integer(const std::string& name) {
    if (modelica_integer* v =
            find(swaybody::int_alg_names, swaybody::NYINT, name, data->intVariables.algebraics))
      return *v;
    modelica_integer* v =
        find(swaybody::int_param_names, swaybody::NPINT, name, data->intVariables.parameters);
    EXPECT_NE(v, nullptr) << name;
    return v ? *v : unknownInteger;
  }
  void TearDown() override {
    ksv_test::ModelRecordTest::TearDown();
    swaybody::localData = nullptr;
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

 private:
  template <typename T>
  static T* find(const ksv_varInfo* names, int count, const std::string& name, T* values) {
    for (int i = 0; i < count; ++i)
      if (name == names[i].name) return values + i;
    return nullptr;
  }
  double unknownReal = 0.0;
  modelica_integer unknownInteger = 0;
};

}  // namespace swaybody_test

#endif
