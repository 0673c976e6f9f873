// The start-value file reader (expat, streamed in chunks).
#include "simulation_input_xml.h"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <forward_list>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "output_grid.h"
#include "runtime_internal.h"

namespace {

// Few reads, and a small parser buffer (first touching its pages costs more than parsing them):
// a chunk and what the parser keeps of the one before fit the 64 KiB it allocates.
constexpr size_t kChunkSize = 60 * 1024;
constexpr int kStatusMalformed = 1;
constexpr const char* kNoParserMemory =
    "simulation_input_xml: Error: couldn't allocate memory for the XML parser!\n";
constexpr int kStatusUnusable = -1;

using Attributes = std::map<std::string, std::string>;
// The "start" text of each variable of one class by its class index, for the indices the model
// has; an absent one reads as the empty text. Only these are ever read (a file with other
// counts is refused), so nothing else of a variable is kept.
using ClassTable = std::vector<std::string>;

// Everything the reader learns from the file; expat's user data for one call.
struct ksv_ModelInput {
  // The tables of the classes the reader fills are sized by the model's counts; the alias
  // classes are never read.
  explicit ksv_ModelInput(const DATA& d)
      : rSta(size(d.nStates)), rDer(size(d.nStates)), rAlg(size(d.nAlgebraic)),
        rPar(size(d.nParameters)), iAlg(size(d.intVariables.nAlgebraic)),
        iPar(size(d.intVariables.nParameters)), bAlg(size(d.boolVariables.nAlgebraic)),
        bPar(size(d.boolVariables.nParameters)), sAlg(size(d.stringVariables.nAlgebraic)),
        sPar(size(d.stringVariables.nParameters)) {}
  static size_t size(int32_t count) { return count > 0 ? static_cast<size_t>(count) : 0; }

  Attributes md;
  Attributes de;
  ClassTable rSta, rDer, rAlg, rPar, rAli, iAlg, iPar, iAli, bAlg, bPar, bAli, sAlg, sPar, sAli;
  int lastCI = -1;
  ClassTable* lastCT = nullptr;
  // The start text of the current variable (entry lastCI of lastCT), which a typed element
  // sets; null for a variable that is kept nowhere.
  std::string* lastStart = nullptr;
  // Set when a callback found the file unusable; the parse is stopped and the failure raised
  // after it, since the callbacks cannot leave through expat's frames.
  std::optional<ksv::Failure> failure;
  XML_Parser parser = nullptr;

  ClassTable* classTable(const char* code) {
    static const std::pair<const char*, ClassTable ksv_ModelInput::*> codes[] = {
        {"rSta", &ksv_ModelInput::rSta}, {"rDer", &ksv_ModelInput::rDer},
        {"rAlg", &ksv_ModelInput::rAlg}, {"rPar", &ksv_ModelInput::rPar},
        {"rAli", &ksv_ModelInput::rAli}, {"iAlg", &ksv_ModelInput::iAlg},
        {"iPar", &ksv_ModelInput::iPar}, {"iAli", &ksv_ModelInput::iAli},
        {"bAlg", &ksv_ModelInput::bAlg}, {"bPar", &ksv_ModelInput::bPar},
        {"bAli", &ksv_ModelInput::bAli}, {"sAlg", &ksv_ModelInput::sAlg},
        {"sPar", &ksv_ModelInput::sPar}, {"sAli", &ksv_ModelInput::sAli}};
    for (const auto& [name, table] : codes) {
      if (std::strcmp(code, name) == 0) return &(this->*table);
    }
    return nullptr;
  }
};

// A file the program cannot run with ends the program.
[[noreturn]] void refuse(int status, std::string message) {
  throw ksv::Failure(status, ksv::Stream::err, std::move(message));
}

const std::string& lookup(const Attributes& a, const char* key) {
  static const std::string empty;
  auto it = a.find(key);
  return it == a.end() ? empty : it->second;
}

void putAttributes(Attributes& into, const char** attributes) {
  for (int i = 0; attributes[i] != nullptr; i += 2) into[attributes[i]] = attributes[i + 1];
}

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t skipDigits(const std::string& s, size_t p) {
  while (p < s.size() && isDigit(s[p])) ++p;
  return p;
}

// The leading decimal number of s after white space (sign, digits with an optional point,
// optional exponent), empty when there is none. Only decimal digits count: no hexadecimal, no
// infinity, no NaN.
std::string decimalPrefix(const std::string& s) {
  size_t from = 0;
  while (from < s.size() && isBlank(s[from])) ++from;
  size_t p = from;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
  const size_t integral = p;
  p = skipDigits(s, p);
  bool digits = p > integral;
  if (p < s.size() && s[p] == '.') {
    const size_t fraction = p + 1;
    const size_t end = skipDigits(s, fraction);
    if (digits || end > fraction) {
      digits = true;
      p = end;
    }
  }
  if (!digits) return std::string();
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    size_t q = p + 1;
    if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
    const size_t end = skipDigits(s, q);
    if (end > q) p = end;
  }
  return s.substr(from, p - from);
}

// A real value by the rule of read_value; name is the variable or setting for the message
// when the number is beyond the range of a double (null when unknown).
modelica_real realValue(const std::string& s, const char* name) {
  if (s == "true") return 1.0;
  if (s == "false") return 0.0;
  const std::string number = decimalPrefix(s);
  if (number.empty()) return 0.0;
  const double v = std::strtod(number.c_str(), nullptr);
  if (std::isinf(v)) {
    refuse(kStatusMalformed,
           name != nullptr
               ? ksv::formatted("simulation_input_xml: Error: the value %s of %s is beyond the "
                                "range of a double.\n",
                                s.c_str(), name)
               : ksv::formatted("simulation_input_xml: Error: the value %s is beyond the range "
                                "of a double.\n",
                                s.c_str()));
  }
  return v;
}

// An integer by the rule of read_value.
modelica_integer integerValue(const char* s) {
  if (std::strcmp(s, "true") == 0) return 1;
  if (std::strcmp(s, "false") == 0) return 0;
  // strtol saturates at the long range; narrow with the same rule.
  const long v = std::strtol(s, nullptr, 10);
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<modelica_integer>(v);
}

modelica_integer readInteger(const std::string& s) { return integerValue(s.c_str()); }

// The value of attribute key in expat's list of name/value pairs, or null.
const char* attribute(const char** attributes, const char* key) {
  for (int i = 0; attributes[i] != nullptr; i += 2)
    if (std::strcmp(attributes[i], key) == 0) return attributes[i + 1];
  return nullptr;
}

// As attribute, with the empty text for an absent one.
const char* attributeText(const char** attributes, const char* key) {
  const char* value = attribute(attributes, key);
  return value != nullptr ? value : "";
}

bool isTypedValue(const char* name) {
  return std::strcmp(name, "Real") == 0 || std::strcmp(name, "Integer") == 0 ||
         std::strcmp(name, "Boolean") == 0 || std::strcmp(name, "String") == 0;
}

void XMLCALL startElement(void* userData, const char* name, const char** attributes) {
  auto* mi = static_cast<ksv_ModelInput*>(userData);
  if (mi->failure) return;
  if (std::strcmp(name, "ScalarVariable") == 0) {
    const char* type = attributeText(attributes, "classType");
    mi->lastCI = integerValue(attributeText(attributes, "classIndex"));
    mi->lastCT = mi->classTable(type);
    if (mi->lastCT == nullptr) {
      mi->failure.emplace(kStatusMalformed, ksv::Stream::err,
                          ksv::formatted("simulation_input_xml: error reading the xml file, found "
                                         "unknown class: %s for variable: %s\n",
                                         type, attributeText(attributes, "name")));
      XML_StopParser(mi->parser, XML_FALSE);
      return;
    }
    // A later variable of the same class and index replaces the earlier one whole.
    ClassTable& table = *mi->lastCT;
    const bool kept = mi->lastCI >= 0 && static_cast<size_t>(mi->lastCI) < table.size();
    mi->lastStart = kept ? &table[static_cast<size_t>(mi->lastCI)] : nullptr;
    if (kept) mi->lastStart->assign(attributeText(attributes, "start"));
  } else if (isTypedValue(name)) {
    // A typed value before any variable, or of one kept nowhere, is not read.
    const char* start = attribute(attributes, "start");
    if (mi->lastStart != nullptr && start != nullptr) mi->lastStart->assign(start);
  } else if (std::strcmp(name, "fmiModelDescription") == 0) {
    putAttributes(mi->md, attributes);
  } else if (std::strcmp(name, "DefaultExperiment") == 0) {
    putAttributes(mi->de, attributes);
  }
}

void XMLCALL endElement(void*, const char*) {}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
struct ParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

[[noreturn]] void refuseUnreadable(const std::string& fileName) {
  refuse(kStatusUnusable,
         ksv::formatted("simulation_input_xml: Error: can not read file %s as indata to "
                        "simulation.\n",
                        fileName.c_str()));
}

void parseFile(const std::string& fileName, ksv_ModelInput& mi) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(fileName.c_str(), "r"));
  if (!file) refuseUnreadable(fileName);
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) refuse(kStatusUnusable, kNoParserMemory);
  mi.parser = parser.get();
  XML_SetUserData(parser.get(), &mi);
  XML_SetElementHandler(parser.get(), startElement, endElement);
  bool done = false;
  while (!done) {
    // Read straight into the parser's own buffer.
    void* buf = XML_GetBuffer(parser.get(), static_cast<int>(kChunkSize));
    if (buf == nullptr) refuse(kStatusUnusable, kNoParserMemory);
    const size_t len = std::fread(buf, 1, kChunkSize, file.get());
    // A directory opens like a file and fails only here.
    if (std::ferror(file.get())) refuseUnreadable(fileName);
    done = len < kChunkSize;
    const XML_Status st = XML_ParseBuffer(parser.get(), static_cast<int>(len), done);
    if (mi.failure) throw *mi.failure;
    if (st == XML_STATUS_ERROR)
      refuse(kStatusMalformed,
             ksv::formatted("simulation_input_xml: Error: failed to read the XML file %s: %s at "
                            "line %lu\n",
                            fileName.c_str(), XML_ErrorString(XML_GetErrorCode(parser.get())),
                            static_cast<unsigned long>(XML_GetCurrentLineNumber(parser.get()))));
  }
}

double readReal(const Attributes& a, const char* key, const char* trace) {
  const modelica_real v = realValue(lookup(a, key), key);
  if (ksv::tracing(LOG_SOLVER)) std::printf("read %s = %g from init file.\n", trace, v);
  return v;
}

std::string readText(const Attributes& a, const char* key, const char* trace) {
  const std::string& v = lookup(a, key);
  if (ksv::tracing(LOG_SOLVER)) std::printf("read %s = %s from init file.\n", trace, v.c_str());
  return v;
}

void checkCounts(const DATA& d, const Attributes& md) {
  struct Count {
    const char* attribute;
    const char* label;
    int32_t model;
  };
  const Count counts[] = {
      {"numberOfContinuousStates", "nx in initfile: %d from model code :%d\n", d.nStates},
      {"numberOfRealAlgebraicVariables", "ny in initfile: %d from model code :%d\n", d.nAlgebraic},
      {"numberOfRealParameters", "np in initfile: %d from model code :%d\n", d.nParameters},
      {"numberOfIntegerParameters", "npint in initfile: %d from model code: %d\n",
       d.intVariables.nParameters},
      {"numberOfIntegerAlgebraicVariables", "nyint in initfile: %d from model code: %d\n",
       d.intVariables.nAlgebraic},
      {"numberOfBooleanParameters", "npbool in initfile: %d from model code: %d\n",
       d.boolVariables.nParameters},
      {"numberOfBooleanAlgebraicVariables", "nybool in initfile: %d from model code: %d\n",
       d.boolVariables.nAlgebraic},
      {"numberOfStringParameters", "npstr in initfile: %d from model code: %d\n",
       d.stringVariables.nParameters},
      {"numberOfStringAlgebraicVariables", "nystr in initfile: %d from model code: %d\n",
       d.stringVariables.nAlgebraic}};
  bool match = true;
  for (const Count& c : counts) match = match && readInteger(lookup(md, c.attribute)) == c.model;
  if (match) return;
  std::string message = "Error, input data file does not match model.\n";
  for (const Count& c : counts)
    message += ksv::formatted(c.label, readInteger(lookup(md, c.attribute)), c.model);
  refuse(kStatusUnusable, std::move(message));
}

// Fills count values of one class from the "start" attributes of its table.
template <class T>
void fillClass(const ClassTable& table, T* values, int32_t count, const ksv_varInfo* names) {
  for (int32_t i = 0; i < count; ++i) {
    const std::string& text = table[static_cast<size_t>(i)];
    if constexpr (std::is_same_v<T, modelica_real>) {
      values[i] = realValue(text, names[i].name);
    } else {
      read_value(text, &values[i]);
    }
    if (!ksv::tracing(LOG_INIT)) continue;
    if constexpr (std::is_same_v<T, modelica_real>) {
      std::printf("read %s = %g from init file.\n", names[i].name, values[i]);
    } else {
      std::printf("read %s = %d from init file.\n", names[i].name, static_cast<int>(values[i]));
    }
  }
}

void fillValues(DATA& d, const ksv_ModelInput& mi) {
  fillClass(mi.rSta, d.states, d.nStates, d.statesNames);
  fillClass(mi.rDer, d.statesDerivatives, d.nStates, d.stateDerivativesNames);
  fillClass(mi.rAlg, d.algebraics, d.nAlgebraic, d.algebraicsNames);
  fillClass(mi.rPar, d.parameters, d.nParameters, d.parametersNames);
  fillClass(mi.iPar, d.intVariables.parameters, d.intVariables.nParameters, d.int_param_names);
  fillClass(mi.iAlg, d.intVariables.algebraics, d.intVariables.nAlgebraic, d.int_alg_names);
  fillClass(mi.bPar, d.boolVariables.parameters, d.boolVariables.nParameters, d.bool_param_names);
  fillClass(mi.bAlg, d.boolVariables.algebraics, d.boolVariables.nAlgebraic, d.bool_alg_names);
  for (int32_t i = 0; i < d.stringVariables.nParameters; ++i) {
    read_value(mi.sPar[static_cast<size_t>(i)], &d.stringVariables.parameters[i]);
    if (ksv::tracing(LOG_INIT))
      std::printf("read %s = \"%s\" from init file.\n", d.string_param_names[i].name,
                  d.stringVariables.parameters[i]);
  }
  for (int32_t i = 0; i < d.stringVariables.nAlgebraic; ++i) {
    read_value(mi.sAlg[static_cast<size_t>(i)], &d.stringVariables.algebraics[i]);
    if (ksv::tracing(LOG_INIT))
      std::printf("read %s from init file.\n", d.string_alg_names[i].name);
  }
}

}  // namespace

void read_start_values(const CommandLine& commandLine, DATA& d, RunSettings& settings) {
  const std::string fileName = commandLine.startValueFile.value_or(
      std::string(d.modelFilePrefix ? d.modelFilePrefix : "") + "_init.xml");
  ksv_ModelInput mi(d);
  parseFile(fileName, mi);

  const std::string& guid = lookup(mi.md, "guid");
  const char* modelGuid = d.modelGUID ? d.modelGUID : "";
  if (guid != modelGuid)
    refuse(kStatusMalformed,
           ksv::formatted("Error, the GUID: %s from input data file: %s does not match the GUID "
                          "compiled in the model: %s\n",
                          guid.c_str(), fileName.c_str(), modelGuid));

  settings.start = readReal(mi.de, "startTime", "start");
  settings.stop = readReal(mi.de, "stopTime", "stop");
  settings.stepSize = readReal(mi.de, "stepSize", "stepSize");
  settings.tolerance = readReal(mi.de, "tolerance", "tolerance");
  if (commandLine.method) {
    settings.method = *commandLine.method;
    if (ksv::tracing(LOG_SOLVER))
      std::printf("read method  = %s from commandline.\n", settings.method.c_str());
  } else {
    settings.method = readText(mi.de, "solver", "method");
  }
  settings.outputFormat = readText(mi.de, "outputFormat", "outputFormat");
  settings.variableFilter = readText(mi.de, "variableFilter", "variableFilter");
  d.current_stepsize = settings.stepSize;
  // The default interval divides the span as an explicit one does.
  settings.outputSteps =
      outputStepsFor(settings.start, settings.stop, outputIntervalOf(settings.stepSize));
  settings.startValueFile = fileName;

  checkCounts(d, mi.md);
  fillValues(d, mi);
  if (ksv::tracing(LOG_SOLVER)) std::printf("Read parameter data from file %s\n", fileName.c_str());
}

void read_input_xml(int argc, char** argv, DATA* simData, double* start, double* stop,
                    double* stepSize, long* outputSteps, double* tolerance, std::string* method,
                    std::string* outputFormat, std::string* variableFilter) {
  RunSettings settings;
  read_start_values(readCommandLine(argc, argv), *simData, settings);
  *start = settings.start;
  *stop = settings.stop;
  *stepSize = settings.stepSize;
  *outputSteps = settings.outputSteps;
  *tolerance = settings.tolerance;
  *method = std::move(settings.method);
  *outputFormat = std::move(settings.outputFormat);
  *variableFilter = std::move(settings.variableFilter);
}

void read_value(std::string s, modelica_real* out) { *out = realValue(s, nullptr); }

void read_value(std::string s, modelica_integer* out) { *out = integerValue(s.c_str()); }

void read_value(std::string s, modelica_boolean* out) { *out = s == "true" ? 1 : 0; }

void read_value(std::string s, const char** out) {
  if (out == nullptr) {
    std::fprintf(stderr, "error read_value, no data allocated for storing string\n");
    return;
  }
  // The model keeps the pointer for the rest of the process (and may be given a new one by a
  // later read), so the copies live as long as the process.
  static std::forward_list<std::string> copies;
  copies.push_front(std::move(s));
  *out = copies.front().c_str();
}
