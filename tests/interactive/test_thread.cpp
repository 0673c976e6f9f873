// Thread, Mutex and Semaphore: recursion and ownership, bounded counts, joins and detaching.
#include "thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// These tests unlock without owning on purpose, which ThreadSanitizer reports as misuse.
#if defined(__SANITIZE_THREAD__)
#define SKIP_DELIBERATE_MISUSE() GTEST_SKIP() << "deliberate unlock by a non-owner"
#else
#define SKIP_DELIBERATE_MISUSE() (void)0
#endif

// Runs f on another thread and returns its result.
template <class F>
auto onOtherThread(F f) {
  return std::async(std::launch::async, f).get();
}

TEST(Mutex, OwnerRelocksAndMustUnlockAsOften) {
  SKIP_DELIBERATE_MISUSE();
  Mutex m;
  ASSERT_TRUE(m.Lock());
  ASSERT_TRUE(m.Lock());  // recursive: no self-deadlock
  EXPECT_TRUE(m.Unlock());
  // Still held once: another thread cannot take it.
  std::atomic<bool> taken{false};
  std::thread other([&] {
    m.Lock();
    taken = true;
    m.Unlock();
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(taken);
  EXPECT_TRUE(m.Unlock());
  other.join();
  EXPECT_TRUE(taken);
  // Nothing held any more: one more unlock is refused.
  EXPECT_FALSE(m.Unlock());
}

TEST(Mutex, UnlockByNonOwnerIsRefusedAndChangesNothing) {
  SKIP_DELIBERATE_MISUSE();
  Mutex m;
  ASSERT_TRUE(m.Lock());
  EXPECT_FALSE(onOtherThread([&] { return m.Unlock(); }));
  // The owner still holds it and can release it.
  EXPECT_TRUE(m.Unlock());
  EXPECT_TRUE(onOtherThread([&] { return m.Lock() && m.Unlock(); }));
}

TEST(Mutex, OwnerThatEndedWithoutUnlockingIsTakenOver) {
  Mutex m;
  std::thread([&] { m.Lock(); }).join();
  EXPECT_TRUE(m.Lock());
  EXPECT_TRUE(m.Unlock());
}

TEST(Semaphore, CountsNeverPassTheMaximum) {
  struct Case {
    unsigned initial, maximum;
    unsigned posts;  // Post(posts), or Post() when 0
    bool accepted;
    unsigned countAfter;
  };
  const Case cases[] = {
      {0, 1, 0, true, 1},   // one post into an empty binary semaphore
      {1, 1, 0, false, 1},  // a second post fails
      {1, 2, 2, false, 1},  // Post(2) with count 1 of 2 fails, count stays 1
      {0, 2, 2, true, 2},   // a start's two tokens
      {0, 20, 21, false, 0},
      {19, 20, 1, true, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.initial << "/" << c.maximum << " +" << c.posts);
    Semaphore s(c.initial, c.maximum);
    EXPECT_EQ(c.posts == 0 ? s.Post() : s.Post(c.posts), c.accepted);
    unsigned count = 0;
    while (s.TryWait()) ++count;
    EXPECT_EQ(count, c.countAfter);
  }
}

TEST(Semaphore, TryWaitOnZeroReturnsAtOnceAndWaitBlocksUntilPost) {
  Semaphore s(0, 1);
  EXPECT_FALSE(s.TryWait());
  std::atomic<bool> passed{false};
  std::thread waiter([&] {
    s.Wait();
    passed = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(passed);
  EXPECT_TRUE(s.Post());
  waiter.join();
  EXPECT_TRUE(passed);
  EXPECT_FALSE(s.TryWait());
}

TEST(Semaphore, ProcessEndsWhileAThreadStillWaits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Static semaphores are destroyed at exit, also under a worker that waits for a start.
  EXPECT_EXIT(
      {
        static Semaphore never(0, 1);
        std::thread([] { never.Wait(); }).detach();
        std::this_thread::sleep_for(50ms);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

std::atomic<int> entryRuns{0};
unsigned long countRun(void*) {
  ++entryRuns;
  return 7;
}

Semaphore releaseSleeper(0, 1);
unsigned long sleeper(void*) {
  releaseSleeper.Wait();
  return 0;
}

TEST(Thread, JoinWaitsAndRepeatsAtOnce) {
  entryRuns = 0;
  Thread t;
  EXPECT_FALSE(t.Join());  // no thread yet
  ASSERT_TRUE(t.Create(countRun));
  EXPECT_TRUE(t.Join());
  EXPECT_EQ(entryRuns, 1);
  EXPECT_TRUE(t.Join());  // already ended
}

TEST(Thread, JoinForGivesUpAfterItsTime) {
  Thread t;
  EXPECT_FALSE(t.JoinFor(10));  // no thread
  ASSERT_TRUE(t.Create(sleeper));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t.JoinFor(50));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  EXPECT_TRUE(releaseSleeper.Post());
  EXPECT_TRUE(t.JoinFor(10000));
  EXPECT_TRUE(t.JoinFor(0));  // already joined
}

TEST(Thread, DestroyedUnjoinedLetsTheThreadRun) {
  {
    Thread t;
    ASSERT_TRUE(t.Create(sleeper));
  }  // still running: detached, the process goes on
  EXPECT_TRUE(releaseSleeper.Post());
  // A second Create on one object lets go of the first thread.
  entryRuns = 0;
  Thread t;
  ASSERT_TRUE(t.Create(countRun));
  ASSERT_TRUE(t.Create(countRun));
  EXPECT_TRUE(t.Join());
  for (int i = 0; i < 200 && entryRuns < 2; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(entryRuns, 2);
}

TEST(Delay, SleepsAtLeastTheGivenTime) {
  const auto start = std::chrono::steady_clock::now();
  delay(20);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

}  // namespace
