// The transfer filter: the lists of setfilter registered name by name into the filter slots.
#include "tyr_TransferFilter.h"

#include "tyr_ControlOperations.h"
#include "tyr_ResultManager.h"

namespace {

// The first slot of names equal to name whose filter slot is empty receives the name.
bool selectFirstFree(const std::vector<std::string>& names, std::vector<std::string>& slots,
                     size_t firstSlot, const std::string& name) {
  // Walks names and slots in step from firstSlot on and stops when either one ends, so slot
  // firstSlot + i always belongs to names[i]. If a name appears twice in names, the second entry
  // is taken only once the first one's slot is filled.
  for (size_t i = 0; i < names.size() && firstSlot + i < slots.size(); ++i) {
    std::string& slot = slots[firstSlot + i];
    if (names[i] == name && slot.empty()) {
      slot = name;
      return true;
    }
  }
  // Reached when the name is absent from names or every matching slot is already filled.
  return false;
}

}  // namespace

void setFilterForTransfer(std::string attribute) { parseNameTypes(std::move(attribute)); }

void parseNameTypes(std::string text) {
  MutexLock hold(*p_sdnMutex);
  sdNamesForTransfer* filter = p_simDataNamesFilterForTransfer;
  // The list is split at the first '#' only. "a:b#c" gives variables "a:b" and parameters "c",
  // plain "c" gives parameters "c", and "a#" gives variables "a" with an empty parameters list.
  const size_t hash = text.find('#');
  const std::string variables = hash == std::string::npos ? "" : text.substr(0, hash);
  const std::string parameters = hash == std::string::npos ? text : text.substr(hash + 1);
  // An empty list is skipped, so "#c" registers only parameters.
  if (!variables.empty()) parseNames(filter, 'v', variables);
  if (!parameters.empty()) parseNames(filter, 'p', parameters);
}

void parseNames(sdNamesForTransfer* filter, char type, std::string list) {
  MutexLock hold(*p_sdnMutex);
  // Each item is registered on its own, in list order.
  for (const std::string& name : splitItems(list)) addNameTo_A_SimDataNames(filter, type, name);
}

void addNameTo_A_SimDataNames(sdNamesForTransfer* filter, char type, std::string name) {
  MutexLock hold(*p_sdnMutex);
  // The names of the simulation result fix the slot layout, so each filter vector is indexed
  // exactly like the name vector it is matched against.
  const sdNames& names = *p_simDataNames_SimulationResult;
  if (type == 'p') {
    selectFirstFree(names.parametersNames, filter->parametersNames, 0, name);
  } else if (type == 'v') {
    // variablesNames holds the states first and the algebraics after them, so algebraic i fills
    // slot statesNames.size() + i; with 2 states, algebraicsNames[1] lands in slot 3. A name whose
    // state slot is already filled falls through to the algebraics. Any type other than 'p' or 'v'
    // is ignored.
    if (!selectFirstFree(names.statesNames, filter->variablesNames, 0, name))
      selectFirstFree(names.algebraicsNames, filter->variablesNames, names.statesNames.size(),
                      name);
  }
}
