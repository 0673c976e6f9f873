// Thread, Mutex and Semaphore over POSIX threads, the service's sleep and the end of the
// process from a worker thread.
#include "thread.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Takes over the heap copy of the entry that Create made and frees it before the call, so the copy
// is released even when entry never returns; entry always gets null and its result is dropped.
void* runEntry(void* boxed) {
  const Thread::Entry entry = *static_cast<Thread::Entry*>(boxed);
  delete static_cast<Thread::Entry*>(boxed);
  entry(nullptr);
  return nullptr;
}

}  // namespace

// ---- Thread ----

Thread::~Thread() {
  // Detaching lets the system release the thread's resources once it ends; the thread itself goes
  // on running.
  if (running_) pthread_detach(handle_);
}

bool Thread::Create(Entry entry) {
  // The entry travels to runEntry through pthread's single void pointer, so it is boxed here;
  // runEntry frees the box, or this function does when the thread cannot be started.
  auto* boxed = new Entry(entry);
  pthread_t handle;
  if (pthread_create(&handle, nullptr, runEntry, boxed) != 0) {
    delete boxed;
    return false;
  }
  // A thread held from before is detached before its handle is overwritten, since afterwards
  // nobody could join or release it.
  if (running_) pthread_detach(handle_);
  handle_ = handle;
  running_ = true;
  joined_ = false;
  return true;
}

bool Thread::Join() {
  if (joined_) return true;
  if (!running_) return false;
  if (pthread_join(handle_, nullptr) != 0) return false;
  running_ = false;
  joined_ = true;
  return true;
}

bool Thread::JoinFor(unsigned milliseconds) {
  if (joined_) return true;
  if (!running_) return false;
  constexpr unsigned kMillisPerSecond = 1000;
  constexpr long kNanosPerMilli = 1000000L;
  constexpr long kNanosPerSecond = kMillisPerSecond * kNanosPerMilli;
  timespec deadline{};
  // The deadline is absolute on the real-time clock. For example, 2500 ms from a time at 0.8 s
  // past the second gives tv_sec+2 and tv_nsec 1.3e9, which carries to tv_sec+3 and 0.3e9.
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += milliseconds / kMillisPerSecond;
  deadline.tv_nsec += static_cast<long>(milliseconds % kMillisPerSecond) * kNanosPerMilli;
  if (deadline.tv_nsec >= kNanosPerSecond) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= kNanosPerSecond;
  }
  int rc;
  // Retrying with the same absolute deadline keeps an interruption from lengthening the total
  // wait.
  while ((rc = pthread_timedjoin_np(handle_, nullptr, &deadline)) == EINTR) {
  }
  // On a timeout running_ stays true, so a later Join or JoinFor may try again, or the destructor
  // detaches the thread.
  if (rc != 0) return false;
  running_ = false;
  joined_ = true;
  return true;
}

// ---- Mutex ----

Mutex::Mutex() {
  pthread_mutexattr_t attr;
  int rc = pthread_mutexattr_init(&attr);
  if (rc == 0) rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  // With a robust mutex, a lock whose owner died returns EOWNERDEAD; Lock then marks the mutex
  // consistent and counts it as held.
  if (rc == 0) rc = pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  if (rc == 0) rc = pthread_mutex_init(&handle_, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("CreateMutex error: " + std::to_string(rc));
}

Mutex::~Mutex() { pthread_mutex_destroy(&handle_); }

bool Mutex::Lock() {
  const int rc = pthread_mutex_lock(&handle_);
  if (rc == EOWNERDEAD) return pthread_mutex_consistent(&handle_) == 0;
  return rc == 0;
}

bool Mutex::Unlock() { return pthread_mutex_unlock(&handle_) == 0; }

// ---- Semaphore ----

Semaphore::Semaphore(unsigned initial, unsigned maximum) : maximum_(maximum) {
  sem_init(&handle_, 0, initial);
}

Semaphore::~Semaphore() { sem_destroy(&handle_); }

bool Semaphore::Post() { return Post(1); }

bool Semaphore::Post(unsigned n) {
  std::lock_guard<std::mutex> hold(postLock_);
  int value = 0;
  sem_getvalue(&handle_, &value);
  // A negative value is read as a count of 0.
  const unsigned count = value > 0 ? static_cast<unsigned>(value) : 0;
  // A concurrent Wait only lowers the count, so the test stays true until the posts are done.
  if (n > maximum_ || count > maximum_ - n) return false;
  for (unsigned i = 0; i < n; ++i) sem_post(&handle_);
  return true;
}

bool Semaphore::Wait() {
  while (sem_wait(&handle_) != 0)
    if (errno != EINTR) return false;
  return true;
}

bool Semaphore::TryWait() {
  while (sem_trywait(&handle_) != 0)
    if (errno != EINTR) return false;
  return true;
}

// ---- Sleep and process end ----

void delay(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void endProcess(const ksv::Failure& failure) {
  failure.report();
  // Flushing is needed because _exit skips stdio's buffers and the static destructors.
  std::fflush(nullptr);
  _exit(failure.status());
}
