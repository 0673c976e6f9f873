// The writer of the current run, the column order of the text formats, and the empty writer.
#include "simulation_result.h"

#include "simulation_runtime.h"

// Starts null; only a run sets it.
simulation_result* sim_result = nullptr;

// kind must match the type that value points to. Conversion happens before negation, so a negated
// false Boolean yields -0.0.
double result_column::real() const {
  double v = 0.0;
  switch (kind) {
    case Real:
      v = *static_cast<const double*>(value);
      break;
    case Integer:
      v = *static_cast<const modelica_integer*>(value);
      break;
    case Boolean:
      v = *static_cast<const modelica_boolean*>(value);
      break;
  }
  return negate ? -v : v;
}

// Any kind other than Integer is read as modelica_boolean, so this is only for Integer and Boolean
// columns. Negation uses unsigned 32-bit arithmetic, so negating the most negative value wraps and
// does not overflow.
modelica_integer result_column::integer() const {
  const modelica_integer v = kind == Integer ? *static_cast<const modelica_integer*>(value)
                                             : *static_cast<const modelica_boolean*>(value);
  return negate ? static_cast<modelica_integer>(0u - static_cast<uint32_t>(v)) : v;
}

// Each name array is indexed like its value array. An alias column points at its target's storage
// with the alias's negate flag, so every row reads the target's current value.
std::vector<result_column> text_columns(const DATA& d) {
  std::vector<result_column> columns;
  const auto add = [&columns](const ksv_varInfo& info, result_column::Kind kind,
                              const void* value, int negate) {
    columns.push_back({&info, kind, value, negate != 0});
  };
  for (int i = 0; i < d.nStates; ++i)
    if (!d.statesFilterOutput[i]) add(d.statesNames[i], result_column::Real, &d.states[i], 0);
  for (int i = 0; i < d.nStates; ++i)
    if (!d.statesDerivativesFilterOutput[i])
      add(d.stateDerivativesNames[i], result_column::Real, &d.statesDerivatives[i], 0);
  for (int i = 0; i < d.nAlgebraic; ++i)
    if (!d.algebraicsFilterOutput[i])
      add(d.algebraicsNames[i], result_column::Real, &d.algebraics[i], 0);
  for (int i = 0; i < d.nAlias; ++i)
    if (!d.aliasFilterOutput[i])
      add(d.alias_names[i], result_column::Real, d.realAlias[i].alias, d.realAlias[i].negate);
  const DATA_INT& iv = d.intVariables;
  for (int i = 0; i < iv.nAlgebraic; ++i)
    if (!iv.algebraicsFilterOutput[i])
      add(d.int_alg_names[i], result_column::Integer, &iv.algebraics[i], 0);
  for (int i = 0; i < iv.nAlias; ++i)
    if (!iv.aliasFilterOutput[i])
      add(d.int_alias_names[i], result_column::Integer, iv.alias[i].alias, iv.alias[i].negate);
  const DATA_BOOL& bv = d.boolVariables;
  for (int i = 0; i < bv.nAlgebraic; ++i)
    if (!bv.algebraicsFilterOutput[i])
      add(d.bool_alg_names[i], result_column::Boolean, &bv.algebraics[i], 0);
  for (int i = 0; i < bv.nAlias; ++i)
    if (!bv.aliasFilterOutput[i])
      add(d.bool_alias_names[i], result_column::Boolean, bv.alias[i].alias, bv.alias[i].negate);
  return columns;
}

// Writes nothing but still shifts the value history, as the file writers do at each row.
void simulation_result_empty::emit() { storeExtrapolationData(); }
