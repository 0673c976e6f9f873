// The variable filter: an extended regular expression over whole variable names that marks
// the variables the result writers skip. RE2 in its POSIX mode matches in linear time and
// compiles within a memory budget, so no filter can hang or exhaust the program.
#include "output_filter.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kRegexErrorBufferSize = 2048;
// Memory for the compiled expression and its matching caches.
constexpr int64_t kFilterMemoryBudget = int64_t{32} << 20;
// RE2 writes counted repetitions out before compiling, outside the memory budget, and its
// compile time grows with the square of the optional copies of a counted repetition.
// Expressions beyond these sizes, counted with the repetitions written out, are refused.
constexpr double kExpandedSizeLimit = 100000;
constexpr double kOptionalSizeLimit = 10000;
// Counts beyond any limit are all the same.
constexpr double kCountCap = 1e12;
// The special characters of an extended expression: the only ones a backslash may precede
// outside a bracket expression.
constexpr std::string_view kEscapable = "^.[$()|*+?{\\";

// An expression in RE2's spelling, or why it is refused before RE2 sees it.
struct Translation {
  std::string pattern;
  std::optional<std::string> error;
};

// The size of a part of an expression written out, and how much of it is optional.
struct Cost {
  double size = 0;
  double optional = 0;

  bool tooLarge() const { return size > kExpandedSizeLimit || optional > kOptionalSizeLimit; }

  Cost& operator+=(const Cost& c) {
    size = std::min(size + c.size, kCountCap);
    optional = std::min(optional + c.optional, kCountCap);
    return *this;
  }
};

// Reads a decimal count at p; advances p past it.
std::optional<double> count(const std::string& s, size_t& p) {
  const size_t from = p;
  double v = 0;
  for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p)
    v = std::min(v * 10 + (s[p] - '0'), kCountCap);
  if (p == from) return std::nullopt;
  return v;
}

// The item repeated by "{m}", "{m,}" or "{m,n}" at s[p] == '{', with p advanced past the
// closing brace; nullopt (p unchanged) when the brace does not start a count.
std::optional<Cost> repeated(const Cost& item, const std::string& s, size_t& p) {
  size_t q = p + 1;
  const std::optional<double> low = count(s, q);
  if (!low) return std::nullopt;
  double copies = *low;
  double optionalCopies = 0;  // "{m,n}" is m copies and n - m nested optional ones
  if (q < s.size() && s[q] == ',') {
    ++q;
    const std::optional<double> high = count(s, q);
    copies = high ? std::max(*high, copies) : copies + 1;
    if (high) optionalCopies = copies - *low;
  }
  if (q >= s.size() || s[q] != '}') return std::nullopt;
  p = q + 1;
  return Cost{std::min(item.size * copies, kCountCap),
              std::min(item.optional * copies + item.size * optionalCopies, kCountCap)};
}

// The count "{m}", "{m,}" or "{m,n}" with its numbers written without leading zeros, which the
// engine would otherwise take as literal text.
std::string withoutLeadingZeros(std::string_view braced) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string out;
  for (size_t i = 0; i < braced.size(); ++i) {
    const bool startsNumber = out.empty() || !digit(out.back());
    if (braced[i] == '0' && startsNumber && i + 1 < braced.size() && digit(braced[i + 1]))
      continue;
    out += braced[i];
  }
  return out;
}

// Copies the bracket expression at s[p] == '[' to out with its members taken literally, as
// POSIX reads them (a backslash is an ordinary member); p ends past the closing bracket. An
// expression without one is copied whole and left for RE2 to report.
std::optional<std::string> translateBracket(const std::string& s, size_t& p, std::string& out) {
  out += s[p++];
  if (p < s.size() && s[p] == '^') out += s[p++];
  if (p < s.size() && s[p] == ']') out += "\\]", ++p;
  while (p < s.size() && s[p] != ']') {
    if (s[p] == '[' && p + 1 < s.size() && (s[p + 1] == '=' || s[p + 1] == '.'))
      return "equivalence classes and collating symbols are not supported";
    if (s[p] == '[' && p + 1 < s.size() && s[p + 1] == ':') {
      const size_t end = s.find(":]", p + 2);
      if (end != std::string::npos) {
        out.append(s, p, end + 2 - p);
        p = end + 2;
        continue;
      }
    }
    if (s[p] == '\\') out += '\\';
    out += s[p++];
  }
  if (p < s.size()) out += s[p++];
  return std::nullopt;
}

// The expression for RE2, refused when it escapes a character that is not special or is too
// large once its counted repetitions are written out. Syntax errors are left for RE2 to find.
Translation translate(const std::string& s) {
  struct Group {
    Cost before;  // the alternatives closed so far
    Cost branch;  // the open alternative
    Cost last;    // its last item, which a repetition applies to
  };
  Translation t;
  std::vector<Group> groups(1);
  size_t p = 0;
  // Every part only grows the whole, so one that is too large already decides.
  while (p < s.size() && !groups.back().branch.tooLarge()) {
    Group& g = groups.back();
    const char c = s[p];
    Cost item{1, 0};
    if (c == '[') {
      if (std::optional<std::string> error = translateBracket(s, p, t.pattern)) {
        t.error = std::move(error);
        return t;
      }
    } else if (c == '\\') {
      // RE2 would take any escaped punctuation, C escapes and codes; POSIX defines only the
      // escaped special characters.
      if (p + 1 < s.size() && kEscapable.find(s[p + 1]) == std::string_view::npos) {
        t.error = std::string("invalid escape sequence: \\") + s[p + 1];
        return t;
      }
      t.pattern.append(s, p, 2);
      p += 2;
    } else if (c == '(') {
      t.pattern += s[p++];
      groups.emplace_back();
      continue;
    } else if (c == ')' && groups.size() > 1) {
      t.pattern += s[p++];
      item += g.before;
      item += g.branch;
      groups.pop_back();
    } else if (c == '|') {
      t.pattern += s[p++];
      g.before += g.branch;
      g.before += Cost{1, 0};
      g.branch = g.last = Cost{};
      continue;
    } else if (c == '*' || c == '+' || c == '?') {
      // A loop around the last item or a way past it, not a copy of it; RE2 merges a run of
      // optional items into one counted repetition.
      t.pattern += s[p++];
      const Cost loop{1, c == '?' ? g.last.size : 0};
      g.branch += loop;
      g.last += loop;
      continue;
    } else if (c == '{') {
      const size_t from = p;
      if (std::optional<Cost> copies = repeated(g.last, s, p)) {
        t.pattern += withoutLeadingZeros(std::string_view(s).substr(from, p - from));
        g.branch.size -= g.last.size;
        g.branch.optional -= g.last.optional;
        g.branch += *copies;
        g.last = *copies;
        continue;
      }
      t.pattern += s[p++];
    } else {
      t.pattern += s[p++];
    }
    Group& into = groups.back();
    into.branch += item;
    into.last = item;
  }
  Cost whole;
  for (const Group& g : groups) {
    whole += g.before;
    whole += g.branch;
  }
  if (whole.tooLarge()) t.error = "the expression is too large";
  return t;
}

void reportRefused(const std::string& pattern, std::string error) {
  if (error.size() >= kRegexErrorBufferSize) error.resize(kRegexErrorBufferSize - 1);
  std::fprintf(stderr,
               "Failed to compile regular expression: %s with error: %s. Defaulting to "
               "outputting all variables.\n",
               pattern.c_str(), error.c_str());
}

}  // namespace

void initializeOutputFilter(DATA* data, std::string variableFilter) {
  const std::string pattern = "^(" + variableFilter + ")$";
  if (data->nStates > 0 && std::strcmp(data->statesNames[0].name, "$dummy") == 0) {
    data->statesFilterOutput[0] = 1;
    data->statesDerivativesFilterOutput[0] = 1;
  }
  const Translation t = translate(pattern);
  if (t.error) {
    reportRefused(pattern, *t.error);
    return;
  }
  RE2::Options options;
  options.set_posix_syntax(true);
  options.set_longest_match(true);
  options.set_one_line(true);
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_log_errors(false);
  options.set_max_mem(kFilterMemoryBudget);
  const RE2 re(t.pattern, options);
  if (!re.ok()) {
    reportRefused(pattern, re.error());
    return;
  }
  struct Category {
    int32_t count;
    modelica_boolean* flags;
    const ksv_varInfo* names;
  };
  const Category categories[] = {
      {data->nStates, data->statesFilterOutput, data->statesNames},
      {data->nStates, data->statesDerivativesFilterOutput, data->stateDerivativesNames},
      {data->nAlgebraic, data->algebraicsFilterOutput, data->algebraicsNames},
      {data->nAlias, data->aliasFilterOutput, data->alias_names},
      {data->intVariables.nAlgebraic, data->intVariables.algebraicsFilterOutput,
       data->int_alg_names},
      {data->intVariables.nAlias, data->intVariables.aliasFilterOutput, data->int_alias_names},
      {data->boolVariables.nAlgebraic, data->boolVariables.algebraicsFilterOutput,
       data->bool_alg_names},
      {data->boolVariables.nAlias, data->boolVariables.aliasFilterOutput,
       data->bool_alias_names}};
  for (const Category& c : categories) {
    for (int32_t i = 0; i < c.count; ++i) {
      if (c.flags[i] == 0 && !RE2::PartialMatch(c.names[i].name, re)) c.flags[i] = 1;
    }
  }
}
