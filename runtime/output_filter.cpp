// The variable filter: an extended regular expression over whole variable names that marks
// the variables the result writers skip.
#include "output_filter.h"

#include <regex.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kRegexErrorBufferSize = 2048;

}  // namespace

void initializeOutputFilter(DATA* data, std::string variableFilter) {
  const std::string pattern = "^(" + variableFilter + ")$";
  if (data->nStates > 0 && std::strcmp(data->statesNames[0].name, "$dummy") == 0) {
    data->statesFilterOutput[0] = 1;
    data->statesDerivativesFilterOutput[0] = 1;
  }
  regex_t re;
  const int rc = regcomp(&re, pattern.c_str(), REG_EXTENDED);
  if (rc != 0) {
    char err[kRegexErrorBufferSize];
    regerror(rc, &re, err, sizeof err);
    std::fprintf(stderr,
                 "Failed to compile regular expression: %s with error: %s. Defaulting to "
                 "outputting all variables.\n",
                 pattern.c_str(), err);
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
      if (c.flags[i] == 0 && regexec(&re, c.names[i].name, 0, nullptr, 0) != 0) c.flags[i] = 1;
    }
  }
  regfree(&re);
}
