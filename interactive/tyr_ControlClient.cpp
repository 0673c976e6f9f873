// The control client thread: the reply queue and its sender on the reply connection.
#include "tyr_ControlClient.h"

#include <atomic>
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

// What the queued replies may hold. Past it the control server waits for the sender, and so
// reads no further commands: a client that sends faster than it takes its replies is held
// back by TCP instead of growing the queue.
constexpr size_t kMaxQueuedBytes = 1 << 20;
// A full queue lets the server go on once it has sunk to this, not at each message taken,
// which would cost two thread switches a message.
constexpr size_t kResumeQueuedBytes = kMaxQueuedBytes / 2;

// The reply queue: a FIFO, so that an error text is never replaced by the reply after it.
std::mutex queueLock;
std::condition_variable queueChanged;
std::condition_variable roomFreed;
std::deque<std::string> messagesForClient;
size_t queuedBytes = 0;
bool messagesFinished = false;
bool senderRunning = false;  // a control client thread takes the messages

bool clientStarted = false;  // control server thread only
// The bound of the thread createControlClient starts: set before the thread starts, which
// orders it before the thread's read.
unsigned startedStalledReceiverWait = kStalledReceiverWait;
// The control client thread is past its connection attempt; from then on each of its sends
// ends by itself, a receiver that takes nothing being given up.
std::atomic<bool> connectionTried{false};

size_t queuedSize(const std::string& text) { return sizeof text + text.size(); }

bool fits(size_t size) {
  return messagesForClient.empty() || queuedBytes + size <= kMaxQueuedBytes;
}

// The oldest message, taken off the queue (which holds one; queueLock held).
std::string takeOldest() {
  std::string text = std::move(messagesForClient.front());
  messagesForClient.pop_front();
  const size_t before = queuedBytes;
  queuedBytes -= queuedSize(text);
  if ((before > kResumeQueuedBytes && queuedBytes <= kResumeQueuedBytes) ||
      messagesForClient.empty())
    roomFreed.notify_all();
  return text;
}

// The next message to send, waiting for one; false once the queue is finished and empty.
bool nextMessage(std::string& text) {
  std::unique_lock<std::mutex> hold(queueLock);
  queueChanged.wait(hold, [] { return !messagesForClient.empty() || messagesFinished; });
  if (messagesForClient.empty()) return false;
  text = takeOldest();
  return true;
}

void setSenderRunning(bool running) {
  {
    std::lock_guard<std::mutex> hold(queueLock);
    senderRunning = running;
  }
  roomFreed.notify_all();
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

void createControlClient(unsigned stalledReceiverWait) {
  if (!clientDone || clientStarted) return;
  startedStalledReceiverWait = stalledReceiverWait;
  clientStarted =
      threadClient.Create([](void*) { return sendReplies(startedStalledReceiverWait); });
}

void createMessage(std::string text) {
  const size_t size = queuedSize(text);
  {
    std::unique_lock<std::mutex> hold(queueLock);
    if (!fits(size))
      roomFreed.wait(hold, [size] {
        return !senderRunning || (queuedBytes <= kResumeQueuedBytes && fits(size));
      });
    // With no sender nothing frees room: the oldest answers give way to the newest.
    while (!fits(size)) takeOldest();
    messagesForClient.push_back(std::move(text));
    queuedBytes += size;
  }
  queueChanged.notify_one();
}

bool tryTakeMessage(std::string& text) {
  std::lock_guard<std::mutex> hold(queueLock);
  if (messagesForClient.empty()) return false;
  text = takeOldest();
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
  if (!clientStarted) return true;
  while (!threadClient.JoinFor(milliseconds))
    if (!connectionTried) return false;
  return true;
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

unsigned long threadClientControl(void*) { return sendReplies(kStalledReceiverWait); }

unsigned long sendReplies(unsigned stalledReceiverWait) {
  return runWorker([stalledReceiverWait] {
    setSenderRunning(true);
    Socket socket;
    socket.create();
    // A reply address that does not answer the connect is given up as one that takes nothing.
    socket.setSendTimeout(stalledReceiverWait);
    connectToControlServer(&socket);
    connectionTried = true;
    std::string text;
    while (nextMessage(text)) {
      if (socket.send(text)) {
        printLine("Message send: " + text);
      } else {
        printLine("Fail to send");
        // The stream may end inside a reply now; nothing more is sent on it.
        socket.close();
      }
    }
    socket.close();
    setSenderRunning(false);
    return 0ul;
  });
}
