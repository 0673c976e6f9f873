/* Thread, recursive Mutex and bounded Semaphore of the interactive service over POSIX threads,
 * the service's sleep, and the end of the process from a worker thread. */
#ifndef KSV_INTERACTIVE_THREAD_H
#define KSV_INTERACTIVE_THREAD_H

#include <pthread.h>
#include <semaphore.h>

#include <mutex>

#include "ksv_failure.h"

/* One platform thread. Destroying a Thread that was not joined detaches the thread; it never
 * ends it. */
class Thread {
 public:
  /* A thread entry: one untyped argument (always null here), an exit code nobody reads. */
  using Entry = unsigned long (*)(void*);

  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  /* Starts entry at once. True when the thread runs. A Thread that already holds a thread
   * lets go of it (detaches it) and takes the new one. */
  bool Create(Entry entry);
  /* Waits without limit until the thread has ended. False when there is no thread or the wait
   * failed; true at once for a thread that was joined before. */
  bool Join();
  /* As Join, but gives up after milliseconds (false then; the thread goes on). False at once
   * when there is no thread. */
  bool JoinFor(unsigned milliseconds);

 private:
  pthread_t handle_{};
  bool running_ = false;  // holds a thread that was neither joined nor detached
  bool joined_ = false;
};

/* A mutex that its owner may lock again (and must unlock as often). Only the owner can unlock
 * it. A mutex whose owner ended while holding it is taken over by the next Lock. */
class Mutex {
 public:
  /* Throws std::runtime_error "CreateMutex error: <code>" when the mutex cannot be made. */
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  /* True once the calling thread holds the mutex; false only when the wait failed. */
  bool Lock();
  /* False when the calling thread does not hold the mutex; nothing changes then. */
  bool Unlock();

 private:
  pthread_mutex_t handle_;
};

/* Holds a Mutex for one scope. */
class MutexLock {
 public:
  explicit MutexLock(Mutex& m) : mutex_(m) { mutex_.Lock(); }
  ~MutexLock() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

/* A counting semaphore whose count never exceeds its maximum. It may be destroyed at the end
 * of the process while a thread still waits on it. */
class Semaphore {
 public:
  Semaphore(unsigned initial, unsigned maximum);
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  /* Raise the count by 1 or n and wake waiters. False, with the count unchanged, when the
   * count would pass the maximum. */
  bool Post();
  bool Post(unsigned n);
  /* Blocks until a token is there and takes it; true. */
  bool Wait();
  /* Takes a token when one is there (true); false at once otherwise. */
  bool TryWait();

 private:
  sem_t handle_;
  std::mutex postLock_;  // makes the test against the maximum and the post one step
  const unsigned maximum_;
};

/* Sleeps the calling thread. */
void delay(unsigned milliseconds);

/* Ends the whole process from any thread with the failure's message and status. Static
 * destructors do not run, since other threads may still use the service's globals. */
[[noreturn]] void endProcess(const ksv::Failure& failure);

/* A worker thread's body: its result, or the end of the process on a fatal failure. */
template <class Body>
unsigned long runWorker(Body body) {
  try {
    return body();
  } catch (const ksv::Failure& failure) {
    endProcess(failure);
  }
}

#endif
