// The variable filter: which variables the result writers leave out for a given expression.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_fixture.h"
#include "simulation_input_xml.h"

namespace {

class OutputFilter : public fake::ModelTest {
 protected:
  // One variable of every filtered category.
  DATA* model(const std::vector<std::string>& states) {
    fake::ModelShape& s = fake::shape();
    s.states = states;
    s.algebraics = {"a", "ab", "c"};
    s.parameters = {"p"};
    s.aliases = {{"al", fake::Target::Algebraic, 0, false}};
    s.intAlgebraics = {"i"};
    s.intAliases = {{"ial", false, 0, false}};
    s.boolAlgebraics = {"b"};
    s.boolAliases = {{"bal", false, 0, false}};
    DATA* d = fake::create();
    // Alias names with storage of their own, independent of the fake's tables.
    d->alias_names = &kAliasNames[0];
    d->int_alias_names = &kAliasNames[1];
    d->bool_alias_names = &kAliasNames[2];
    return d;
  }

  static constexpr ksv_fileInfo kNoPosition = {"", -1, -1, -1, -1, 1};
  static constexpr ksv_varInfo kAliasNames[3] = {
      {1, "al", "", kNoPosition}, {2, "ial", "", kNoPosition}, {3, "bal", "", kNoPosition}};

  // Flags in the order states, derivatives, algebraics, aliases, int algebraics, int aliases,
  // bool algebraics, bool aliases.
  static std::vector<int> flags(const DATA* d) {
    std::vector<int> f;
    auto add = [&](const modelica_boolean* a, int n) { f.insert(f.end(), a, a + n); };
    add(d->statesFilterOutput, d->nStates);
    add(d->statesDerivativesFilterOutput, d->nStates);
    add(d->algebraicsFilterOutput, d->nAlgebraic);
    add(d->aliasFilterOutput, d->nAlias);
    add(d->intVariables.algebraicsFilterOutput, d->intVariables.nAlgebraic);
    add(d->intVariables.aliasFilterOutput, d->intVariables.nAlias);
    add(d->boolVariables.algebraicsFilterOutput, d->boolVariables.nAlgebraic);
    add(d->boolVariables.aliasFilterOutput, d->boolVariables.nAlias);
    return f;
  }
};

TEST_F(OutputFilter, ExpressionMatchesWholeNames) {
  struct Case {
    const char* filter;
    std::vector<int> hidden;  // x, der(x), a, ab, c, al, i, ial, b, bal
  };
  const Case cases[] = {
      {".*", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a|b", {1, 1, 0, 1, 1, 1, 1, 1, 0, 1}},
      {"der\\(x\\)|.*al", {1, 0, 1, 1, 1, 0, 1, 0, 1, 0}},
      {"a.*", {1, 1, 0, 0, 1, 0, 1, 1, 1, 1}},
      // An empty filter hides every filtered variable.
      {"", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    fake::reset();
    DATA* d = model({"x"});
    initializeOutputFilter(d, c.filter);
    EXPECT_EQ(flags(d), c.hidden);
  }
}

TEST_F(OutputFilter, PatternThatDoesNotCompileKeepsEverything) {
  DATA* d = model({"x"});
  testing::internal::CaptureStderr();
  initializeOutputFilter(d, "a|(b");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Failed to compile regular expression: ^(a|(b)$ with error: ", 0), 0u) << err;
  EXPECT_NE(err.find(". Defaulting to outputting all variables.\n"), std::string::npos) << err;
  EXPECT_EQ(flags(d), std::vector<int>(10, 0));
}

TEST_F(OutputFilter, DummyStateIsAlwaysHidden) {
  for (const char* filter : {".*", "\\$dummy|der\\(\\$dummy\\)", "("}) {
    SCOPED_TRACE(filter);
    fake::reset();
    DATA* d = model({"$dummy"});
    testing::internal::CaptureStderr();
    initializeOutputFilter(d, filter);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(d->statesFilterOutput[0], 1);
    EXPECT_EQ(d->statesDerivativesFilterOutput[0], 1);
  }
}

TEST_F(OutputFilter, OnlyAFirstStateNamedExactlyDummyIsSpecial) {
  DATA* d = model({"x", "$dummy"});
  initializeOutputFilter(d, ".*");
  EXPECT_EQ(flags(d), std::vector<int>(12, 0));
}

}  // namespace
