// The control server thread: the command connection, the service's data set up for the
// client, the receive loop and the orderly end of the service.
#include "tyr_ControlServer.h"

#include <cstdlib>
#include <string>

#include "socket.h"
#include "tyr_ControlClient.h"
#include "tyr_ControlOperations.h"
#include "tyr_ControlProtocol.h"
#include "tyr_ResultManager.h"
#include "tyr_ServiceInterface.h"

namespace {

constexpr unsigned kReceivePause = 1000;
constexpr int kFatalStatus = 1;
// How long the end of the service waits for a reply connection that has not come about.
constexpr unsigned kReplyConnectionWait = 5000;

int control_server_port = 0;
bool repliesEnded = true;

// The command port, listened on or the failure that ends the process.
void listenOn(Socket& listener, int port) {
  listener.create();
  // On a failed bind the system would listen on a port of its own choice, which no client
  // knows: the service could only wait for ever.
  if (!listener.bind(port) || !listener.listen())
    throw ksv::Failure(kFatalStatus, ksv::Stream::out,
                       "Failed to listen on the control port " + std::to_string(port) + "!\n");
}

}  // namespace

void setPortOfControlServer(int port) { setControlServerPort(port); }
void setControlServerPort(int port) { control_server_port = port; }
void resetControlServerPortToDefault() { control_server_port = 0; }
void shutDown() { announceShutdown(); }

Thread* createControlThread() {
  auto* thread = new Thread;
  thread->Create(threadServerControl);
  return thread;
}

void initialize() {
  controlCounts = {get_NStates(), get_NAlgebraic(), get_NParameters()};
  initializeSSD_AND_SRDF(controlCounts.nStates, controlCounts.nAlgebraic,
                         controlCounts.nParameters);
  reserveContinuations(modelStateSize());
  status = "stop";
  fillSimDataNames_AND_SimDataNamesFilter_WithValuesFromGlobalData(
      p_simDataNames_SimulationResult, p_simDataNamesFilterForTransfer);
}

unsigned receivePauseMilliseconds() {
  // Test runs shorten the pause, so that many receives take little time.
  static const unsigned pause = [] {
    const char* text = std::getenv("KSV_INTERACTIVE_RECEIVE_PAUSE_MS");
    if (text == nullptr || *text == '\0') return kReceivePause;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    return *end == '\0' && value <= kReceivePause ? static_cast<unsigned>(value) : kReceivePause;
  }();
  return pause;
}

bool receiveCommands(Socket& client, ControlProtocol& protocol) {
  std::string text, next;
  int received = client.recv(text);
  if (received == 0) return false;
  // A receive that filled the buffer may have ended inside a message, even right after a
  // "#end" of an attribute: the text goes on with what has arrived meanwhile.
  for (bool more = true; more; text.swap(next)) {
    more = received == Socket::kReceiveBytes && !shutDownSignal &&
           (received = client.recvPending(next)) > 0;
    protocol.receive(text, more);
  }
  return true;
}

void endReplies(unsigned milliseconds) {
  finishMessagesToClient();
  repliesEnded = joinControlClient(milliseconds);
}

bool serviceThreadsEnded() { return repliesEnded && workersEnded(); }

unsigned long threadServerControl(void*) {
  return runWorker([] {
    Socket listener, client;
    listenOn(listener, control_server_port == 0 ? kControlServerDefaultPort : control_server_port);
    listener.accept(client);
    initialize();
    ControlProtocol protocol(serviceControl());
    while (!shutDownSignal) {
      delay(receivePauseMilliseconds());
      // A client that closed the command connection can send no shutdown any more.
      if (!receiveCommands(client, protocol)) {
        endSimulation();
        break;
      }
    }
    endReplies(kReplyConnectionWait);
    client.close();
    listener.close();
    return 0ul;
  });
}
