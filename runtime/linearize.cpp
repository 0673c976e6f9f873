// Linearization: the model's four Jacobian matrices around the current point, its states and
// inputs formatted as Modelica array contents and filled into the model's linear-model template.
#include "linearize.h"

#include "runtime_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Sixteen significant digits, in exponent form only for very small and large magnitudes.
constexpr const char* kNumberFormat = "%.16g";
constexpr size_t kNumberCapacity = 32;
// The contents of an empty Modelica vector inside the template's braces.
constexpr const char* kEmptyVector = "i for i in 1:0";

// Exit status of a failed linearization.
constexpr int kFailure = -1;

[[noreturn]] void fail(const std::string& message) {
  throw ksv::Failure(kFailure, ksv::Stream::err, message + "\n");
}

// A rows x cols matrix, zero-filled: the model's Jacobian functions may leave entries unwritten.
std::vector<double> zeroMatrix(int rows, int cols) {
  if (rows <= 0 || cols <= 0) return {};
  return std::vector<double>(static_cast<size_t>(rows) * static_cast<size_t>(cols), 0.0);
}

// The text of one matrix from the model, or the end of the process when it cannot deliver it.
std::string matrixText(int (*jacobian)(double*), char name, int rows, int cols) {
  std::vector<double> m = zeroMatrix(rows, cols);
  if (jacobian(m.data()) != 0) fail(std::string("Error, can not get Matrix ") + name + " ");
  return array2string(m.data(), rows, cols);
}

std::string vectorText(const double* values, int n) {
  return n > 0 ? array2string(values, 1, n) : kEmptyVector;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// Writes the text to the file; the error number of a failed open, write or close, else 0.
int writeFile(const std::string& name, const std::string& text) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(name.c_str(), "wb"));
  if (!file) return errno;
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size() &&
                       std::fflush(file.get()) == 0;
  int error = written ? 0 : errno;
  if (std::fclose(file.release()) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

std::string array2string(const double* A, int rows, int cols) {
  std::string text;
  if (rows <= 0 || cols <= 0) return text;
  char number[kNumberCapacity];
  for (int r = 0; r < rows; ++r) {
    if (r > 0) text += ';';
    for (int c = 0; c < cols; ++c) {
      if (c > 0) text += ',';
      std::snprintf(number, sizeof number, kNumberFormat,
                    A[static_cast<size_t>(r) + static_cast<size_t>(c) * static_cast<size_t>(rows)]);
      text += number;
    }
  }
  return text;
}

std::string fillTemplate(const char* frame, const std::vector<std::string>& texts) {
  std::string text;
  size_t next = 0;
  for (const char* c = frame; *c != '\0'; ++c) {
    if (c[0] == '%' && c[1] == '%') {
      text += '%';
      ++c;
    } else if (c[0] == '%' && c[1] == 's' && next < texts.size()) {
      text += texts[next++];
      ++c;
    } else {
      text += *c;
    }
  }
  return text;
}

std::string linearModelFileName() {
  return std::string("linear_") + globalData->modelName + ".mo";
}

int linearize(void) {
  const DATA* d = globalData;
  const int n = d->nStates;
  const int m = d->nInputVars;
  const int p = d->nOutputVars;
  // Every matrix is formed before anything is written.
  const std::string a = matrixText(functionJacA, 'A', n, n);
  const std::string b = matrixText(functionJacB, 'B', n, m);
  const std::string c = matrixText(functionJacC, 'C', p, n);
  const std::string dm = matrixText(functionJacD, 'D', p, m);
  const std::string model =
      fillTemplate(linear_model_frame,
                   {vectorText(d->states, n), vectorText(d->inputVars, m), a, b, c, dm});
  const std::string fileName = linearModelFileName();
  if (const int error = writeFile(fileName, model))
    fail("Error, can not write " + fileName + ": " + std::strerror(error));
  if (ksv::tracing(LOG_STATS)) std::fputs(model.c_str(), stdout);
  return 0;
}
