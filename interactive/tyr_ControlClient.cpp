// The control client thread: the reply queue and its sender on the reply connection.
#include "tyr_ControlClient.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

#include "tyr_SharedState.h"
#include "tyr_Transfer.h"

const char* const control_default_client_ip = "127.0.0.1";
const char* const transfer_default_server_ip = "127.0.0.1";
Thread threadClient;

namespace {

// The reply address is set on the control server thread and read by the client thread.
std::mutex addressLock;
std::string control_client_ip;
int control_client_port = 0;

// The reply queue: a FIFO, so that an error text is never replaced by the reply after it.
std::mutex queueLock;
std::condition_variable queueChanged;
std::deque<std::string> messagesForClient;
bool messagesFinished = false;

bool clientStarted = false;  // control server thread only

// The next message to send, waiting for one; false once the queue is finished and empty.
bool nextMessage(std::string& text) {
  std::unique_lock<std::mutex> hold(queueLock);
  queueChanged.wait(hold, [] { return !messagesForClient.empty() || messagesFinished; });
  if (messagesForClient.empty()) return false;
  text = std::move(messagesForClient.front());
  messagesForClient.pop_front();
  return true;
}

void printLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

void setControlClientIPandPort(std::string ip, int port) {
  std::lock_guard<std::mutex> hold(addressLock);
  control_client_ip = std::move(ip);
  control_client_port = port;
}

void setIPAndPortOfControlClient(std::string ip, int port) {
  setControlClientIPandPort(std::move(ip), port);
}

void setIPandPortOfTransferClient(std::string ip, int port) {
  setTransferIPandPort(std::move(ip), port);
}

void resetControlClientIPandPortToDefault() { setControlClientIPandPort("", 0); }

void createControlClient() {
  if (!clientDone || clientStarted) return;
  clientStarted = threadClient.Create(threadClientControl);
}

void createMessage(std::string text) {
  {
    std::lock_guard<std::mutex> hold(queueLock);
    messagesForClient.push_back(std::move(text));
  }
  queueChanged.notify_one();
}

bool tryTakeMessage(std::string& text) {
  std::lock_guard<std::mutex> hold(queueLock);
  if (messagesForClient.empty()) return false;
  text = std::move(messagesForClient.front());
  messagesForClient.pop_front();
  return true;
}

void finishMessagesToClient() {
  {
    std::lock_guard<std::mutex> hold(queueLock);
    messagesFinished = true;
  }
  queueChanged.notify_all();
}

bool joinControlClient(unsigned milliseconds) {
  return !clientStarted || threadClient.JoinFor(milliseconds);
}

void connectToControlServer(Socket* socket) {
  std::string ip;
  int port;
  {
    std::lock_guard<std::mutex> hold(addressLock);
    ip = control_client_ip.empty() ? control_default_client_ip : control_client_ip;
    port = control_client_port == 0 ? kControlClientDefaultPort : control_client_port;
  }
  socket->connect(ip, port);
}

unsigned long threadClientControl(void*) {
  return runWorker([] {
    Socket socket;
    socket.create();
    connectToControlServer(&socket);
    std::string text;
    while (nextMessage(text)) printLine(socket.send(text) ? "Message send: " + text : "Fail to send");
    socket.close();
    return 0ul;
  });
}
