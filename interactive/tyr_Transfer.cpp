// The transfer thread: result messages built from the transfer filter, sent one per stored
// step, paced by the step size.
#include "tyr_Transfer.h"

#include <cmath>
#include <cstdint>
#include <mutex>
#include <sstream>

#include "tyr_ResultManager.h"
#include "tyr_ServiceInterface.h"

const char* const transfer_default_client_ip = "127.0.0.1";
Socket transfer_client_socket;
ssd simStepData_from_Transfer;
ssd* p_SimResDataForw_from_Transfer = &simStepData_from_Transfer;

namespace {

constexpr unsigned long kThreadResult = 1;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr double kInt64Limit = 9223372036854775808.0;  // 2^63

// The address may be set on the control thread while this thread reads it at its start.
std::mutex addressLock;
std::string transfer_client_ip;
int transfer_client_port = 0;

// Writes "name=value" for each selected slot below end, joined by ":".
template <class Value>
void writeSelected(std::ostringstream& out, const std::vector<std::string>& slots, long end,
                   Value value, bool& written) {
  for (long i = 0; i < end; ++i) {
    const std::string& name = slots[static_cast<size_t>(i)];
    if (name.empty()) continue;
    if (written) out << ':';
    out << name << '=' << value(static_cast<size_t>(i));
    written = true;
  }
}

}  // namespace

unsigned long threadClientTransfer(void*) {
  return runWorker([] {
    const simdatanumbers counts = readSimDataNumbers();
    allocateSSD(simStepData_from_Transfer, counts);
    connectToTransferServer();
    doTransfer(counts.nStates, counts.nAlgebraic, counts.nParameters);
    transfer_client_socket.close();
    transfer_client_socket.cleanup();
    return kThreadResult;
  });
}

void connectToTransferServer() {
  transfer_client_socket.create();
  transfer_client_socket.connect(getTransferActIP(), getTransferActPort());
}

void doTransfer(long nStates, long nAlgebraic, long nParameters) {
  while (passGate() != kShutDown) {
    // A turn whose step was emptied by a reset sends nothing.
    if (!getResultData(p_SimResDataForw_from_Transfer)) continue;
    sendMessageToClientGUI(nStates, nAlgebraic, nParameters);
    pauseUnlessShutDown(pauseMilliseconds(get_stepSize()));
  }
}

bool sendMessageToClientGUI(long nStates, long nAlgebraic, long nParameters) {
  transfer_client_socket.send(createResultMessageWithNames(nStates, nAlgebraic, nParameters));
  return true;
}

std::string createResultMessageWithNames(long nStates, long nAlgebraic, long nParameters) {
  const ssd& step = *p_SimResDataForw_from_Transfer;
  std::ostringstream variables, parameters;
  bool anyVariable = false, anyParameter = false;
  {
    // The filter is written by the control thread under the same lock.
    MutexLock hold(*p_sdnMutex);
    const sdNamesForTransfer& filter = *p_simDataNamesFilterForTransfer;
    const size_t states = static_cast<size_t>(nStates);
    writeSelected(variables, filter.variablesNames, nStates + nAlgebraic,
                  [&](size_t i) { return i < states ? step.states[i] : step.algebraics[i - states]; },
                  anyVariable);
    writeSelected(parameters, filter.parametersNames, nParameters,
                  [&](size_t j) { return step.parameters[j]; }, anyParameter);
  }
  std::ostringstream out;
  out << "result#" << step.forTimeStep << '#';
  // A message without any selected entry has a single empty field.
  if (anyVariable || anyParameter) out << variables.str() << '#' << parameters.str();
  out << "#end";
  return out.str();
}

void setTransferIPandPort(std::string ip, int port) {
  std::lock_guard<std::mutex> hold(addressLock);
  transfer_client_ip = std::move(ip);
  transfer_client_port = port;
}

std::string getTransferActIP() {
  std::lock_guard<std::mutex> hold(addressLock);
  return transfer_client_ip.empty() ? transfer_default_client_ip : transfer_client_ip;
}

int getTransferActPort() {
  std::lock_guard<std::mutex> hold(addressLock);
  return transfer_client_port == 0 ? kTransferDefaultPort : transfer_client_port;
}

void resetTransferIPandPortToDefault() { setTransferIPandPort("", 0); }

unsigned pauseMilliseconds(double stepSize) {
  const double ms = stepSize * kMillisecondsPerSecond;
  // Truncated to 64 bits, of which the low 32 count; outside that range the cast is undefined.
  if (!(ms >= 1.0)) return 0;
  if (!(ms < kInt64Limit)) return UINT32_MAX;
  return static_cast<unsigned>(static_cast<uint64_t>(static_cast<int64_t>(ms)));
}
