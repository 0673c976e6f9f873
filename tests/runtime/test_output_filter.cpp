// The variable filter: which variables the result writers leave out for a given expression.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fake_fixture.h"
#include "simulation_input_xml.h"
#include "watchdog.h"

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
      // Counts with leading zeros are counts.
      {"a{01}", {1, 1, 0, 1, 1, 1, 1, 1, 1, 1}},
      {".{1,02}", {0, 1, 0, 0, 0, 0, 0, 1, 0, 1}},
      {"ab{01,}", {1, 1, 1, 0, 1, 1, 1, 1, 1, 1}},
      {"a{00}b?|i{000,01}al", {1, 1, 1, 1, 1, 0, 1, 0, 0, 1}},
      {"x{0,09}", {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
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

std::string repeated(const std::string& unit, int times, const std::string& separator = "") {
  std::string s;
  for (int i = 0; i < times; ++i) s += (i > 0 ? separator : "") + unit;
  return s;
}

// Filters built to exhaust an engine: each one either filters as its expression says or is
// refused with the message, every variable then written; none may crash or hang.
TEST_F(OutputFilter, HostileFiltersFilterOrAreRefused) {
  const std::vector<int> kAll(10, 0);
  const char* kTooLarge = "the expression is too large";
  struct Case {
    const char* label;
    std::string filter;
    std::optional<std::vector<int>> hidden;  // none: refused
    const char* reason = nullptr;            // of a refused one: the start of the error text
  };
  const Case cases[] = {
      {"deep nesting, unbalanced", std::string(13000, '('), std::nullopt, "missing )"},
      {"deep nesting", std::string(5000, '(') + "a|b" + std::string(5000, ')'),
       std::vector<int>{1, 1, 0, 1, 1, 1, 1, 1, 0, 1}},
      {"nested bounded repeats", "((x{1,255}){1,255}){1,255}", std::nullopt, kTooLarge},
      {"many bounded repeats", repeated("(a{0,1000})", 200, "|"), std::nullopt, kTooLarge},
      // nothing optional, but 101,000 items written out
      {"many counted repeats", repeated("x{1000}", 101), std::nullopt, kTooLarge},
      {"repeat beyond the engine's count", "x{1001}", std::nullopt,
       "invalid repetition size: {1001}"},
      {"repeat beyond the engine's count with a leading zero", "x{01001}", std::nullopt,
       "invalid repetition size: {1001}"},
      {"long repetition", repeated("x*", 20000), std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"long alternation", repeated("v[0-9]+", 3000, "|") + "|ab",
       std::vector<int>{1, 1, 1, 0, 1, 1, 1, 1, 1, 1}},
      {"unbalanced parenthesis", "a|(b", std::nullopt, "missing ): ^(a|(b)$"},
      {"a backslash is a member of a bracket expression", "[\\a]b?",
       std::vector<int>{1, 1, 0, 0, 1, 1, 1, 1, 1, 1}},
      {"a bracket right after the opening one is a member", "[]\\a]b?",
       std::vector<int>{1, 1, 0, 0, 1, 1, 1, 1, 1, 1}},
      {"character class", "[[:alpha:]]", std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}},
      {"equivalence class", "[[=a=]]", std::nullopt,
       "equivalence classes and collating symbols are not supported"},
      {"ordinary", "a|b", std::vector<int>{1, 1, 0, 1, 1, 1, 1, 1, 0, 1}},
      {"ordinary", "(der\\(x\\)|i.*){1,3}", std::vector<int>{1, 0, 1, 1, 1, 1, 0, 0, 1, 1}},
  };
  ksv_test::Watchdog guard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fake::reset();
    DATA* d = model({"x"});
    testing::internal::CaptureStderr();
    initializeOutputFilter(d, c.filter);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.hidden) {
      EXPECT_EQ(err, "");
      EXPECT_EQ(flags(d), *c.hidden);
    } else {
      const std::string start = err.substr(0, 200);
      const std::string end = err.substr(err.size() - std::min<size_t>(err.size(), 200));
      EXPECT_EQ(err.rfind("Failed to compile regular expression: ^(", 0), 0u) << start;
      EXPECT_NE(err.find(std::string(" with error: ") + c.reason), std::string::npos) << end;
      EXPECT_TRUE(err.ends_with(". Defaulting to outputting all variables.\n")) << start;
      EXPECT_EQ(flags(d), kAll);
    }
  }
}

// Outside brackets a backslash may precede only a special character, which it makes literal;
// every other escape is undefined in an extended expression and refused like a syntax error.
TEST_F(OutputFilter, OnlyEscapedSpecialCharactersAreAccepted) {
  const std::string special = "^.[$()|*+?{\\";
  std::string escaped;
  for (const char c : special) escaped += std::string("\\") + c;
  {
    DATA* d = model({special, "x"});
    testing::internal::CaptureStderr();
    initializeOutputFilter(d, escaped);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // the special name, x, their derivatives, a, ab, c, al, i, ial, b, bal
    EXPECT_EQ(flags(d), (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  }
  for (const char* filter : {"\\<a", "a\\>", "\\`a", "a\\'", "\\w", "\\ba", "(a)\\1", "\\n",
                             "\\x61", "\\141", "\\]", "\\}", "a\\-b", "\\A", "\\\xe9"}) {
    SCOPED_TRACE(filter);
    fake::reset();
    DATA* d = model({"x"});
    testing::internal::CaptureStderr();
    initializeOutputFilter(d, filter);
    const std::string escape = std::string(filter).substr(std::string(filter).find('\\'), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to compile regular expression: ^(" + std::string(filter) +
                  ")$ with error: invalid escape sequence: " + escape +
                  ". Defaulting to outputting all variables.\n");
    EXPECT_EQ(flags(d), std::vector<int>(10, 0));
  }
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
