/*
 * Pins down a re-entrant lock that belongs to a thread: its owner may enter again and must leave
 * as often as it entered. Since ownership goes by thread, refusals are checked from a second one
 * through OnOtherThread. Enter returns false both when the time runs out and when the previous
 * owner ended without leaving, but in the second case the caller owns the lock and has to leave
 * it. Copies and adopted handles act on the same lock.
 */
#include "concurrency/named_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace bexol {
namespace {

// Runs `body` on another thread and returns its result once that thread has ended.
template <typename Body>
bool OnOtherThread(Body body) {
  // The join makes the write to result visible before it is read. The thread is gone afterwards,
  // so a body that enters without leaving abandons the lock; bodies that only probe it therefore
  // end with Leave.
  bool result = false;
  std::thread thread([&] { result = body(); });
  thread.join();
  return result;
}

TEST(NamedLock, WithoutALockEverythingFails) {
  NamedLock lock;
  EXPECT_FALSE(lock.IsValid());
  EXPECT_EQ(lock.GetHandle(), nullptr);
  EXPECT_FALSE(lock.Enter());
  EXPECT_FALSE(lock.Enter(0));
  EXPECT_FALSE(lock.Leave());
  EXPECT_TRUE(lock.Close());
  EXPECT_TRUE(lock.Close());
}

TEST(NamedLock, SecondCreateKeepsTheFirstLock) {
  NamedLock lock;
  ASSERT_TRUE(lock.Create());
  const NamedLock::Handle first = lock.GetHandle();
  // Returns true because a lock exists, but neither replaces it nor makes this thread its owner.
  EXPECT_TRUE(lock.Create(true));
  EXPECT_EQ(lock.GetHandle(), first);
  EXPECT_TRUE(OnOtherThread([&] { return lock.Enter(0) && lock.Leave(); }));  // not owned by the second Create
  EXPECT_TRUE(lock.Open(false, "any"));  // a lock is already there
}

TEST(NamedLock, NamesMapToNothing) {
  NamedLock lock;
  EXPECT_FALSE(lock.Create(false, "Global\\bexol"));
  EXPECT_FALSE(lock.Open(false, "Global\\bexol"));
  EXPECT_FALSE(lock.IsValid());
}

TEST(NamedLock, EnterWithZeroTimeOutAndReentry) {
  NamedLock lock;
  ASSERT_TRUE(lock.Create());
  EXPECT_TRUE(lock.Enter(0));  // free
  EXPECT_TRUE(lock.Enter());   // again, by its owner
  EXPECT_TRUE(lock.Enter(5));
  EXPECT_FALSE(OnOtherThread([&] { return lock.Enter(0); }));  // held
  EXPECT_FALSE(OnOtherThread([&] { return lock.Enter(20); }));
  EXPECT_FALSE(OnOtherThread([&] { return lock.Leave(); }));   // not the owner
  // Three entries were made above. After two leaves one is still open, so other threads stay
  // locked out until the third.
  EXPECT_TRUE(lock.Leave());
  EXPECT_TRUE(lock.Leave());
  EXPECT_FALSE(OnOtherThread([&] { return lock.Enter(0); }));  // still held once
  EXPECT_TRUE(lock.Leave());
  EXPECT_FALSE(lock.Leave());  // left as often as entered
  EXPECT_TRUE(OnOtherThread([&] { return lock.Enter(0) && lock.Leave(); }));
}

TEST(NamedLock, InitialOwnerIsTheCreatingThread) {
  NamedLock lock;
  ASSERT_TRUE(lock.Create(true));
  EXPECT_FALSE(OnOtherThread([&] { return lock.Enter(0); }));
  // Creating as owner counts as one entry: one Leave frees the lock and the next fails.
  EXPECT_TRUE(lock.Leave());
  EXPECT_FALSE(lock.Leave());
}

TEST(NamedLock, AbandonedLockGoesToTheNextCallerWithFalse) {
  NamedLock lock;
  ASSERT_TRUE(lock.Create());
  EXPECT_TRUE(OnOtherThread([&] { return lock.Enter() && lock.Enter(); }));  // ends owning it twice
  EXPECT_FALSE(lock.Enter(0));  // abandoned: false, but owned now
  EXPECT_FALSE(OnOtherThread([&] { return lock.Enter(0); }));
  // The dead owner's two entries are not inherited; the new owner holds the lock once.
  EXPECT_TRUE(lock.Leave());
  EXPECT_FALSE(lock.Leave());
  EXPECT_TRUE(lock.Enter());  // an ordinary entry again
  EXPECT_TRUE(lock.Leave());
}

TEST(NamedLock, WaiterGetsTheLockWhenTheOwnerThreadEnds) {
  NamedLock lock;
  ASSERT_TRUE(lock.Create());
  std::atomic<bool> owned{false};
  std::atomic<bool> release{false};
  std::thread owner([&] {
    lock.Enter();
    owned.store(true);
    while (!release.load()) std::this_thread::yield();
  });
  while (!owned.load()) std::this_thread::yield();
  // Started only after the owner has the lock; otherwise the waiter could find it free and get
  // true. Whether it calls Enter before or after the owner ends, the result is false with
  // ownership.
  std::thread waiter([&] {
    const bool entered = lock.Enter();  // blocks until the owner thread ends
    EXPECT_FALSE(entered);
    EXPECT_TRUE(lock.Leave());
  });
  release.store(true);
  owner.join();
  waiter.join();
}

TEST(NamedLock, CopiesShareTheLockAndCloseOnlyDropsOne) {
  NamedLock lock;
  ASSERT_TRUE(lock.Create());
  NamedLock copy = lock;
  EXPECT_EQ(copy.GetHandle(), lock.GetHandle());
  ASSERT_TRUE(copy.Enter());
  EXPECT_FALSE(OnOtherThread([&] { return lock.Enter(0); }));
  // Closes this object's share while the copy owns the lock; the copy can still leave it.
  EXPECT_TRUE(lock.Close());
  EXPECT_FALSE(lock.IsValid());
  EXPECT_FALSE(lock.Enter(0));
  EXPECT_TRUE(copy.Leave());

  NamedLock adopted;
  adopted.SetHandle(copy.GetHandle());
  EXPECT_TRUE(adopted.Enter(0));
  EXPECT_FALSE(OnOtherThread([&] { return copy.Enter(0); }));
  EXPECT_TRUE(adopted.Leave());
}

TEST(NamedLock, SerialisesWorkers) {
  NamedLock lock;
  ASSERT_TRUE(lock.Create());
  int counter = 0;  // guarded by the lock only
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        lock.Enter();
        {
          // The inner braces end the hold before the outer Leave, so the depth goes 1, 2, 1, 0 in
          // each round.
          const NamedLockHold hold(lock);  // re-entered by its owner
          ++counter;
        }
        lock.Leave();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 4 threads times 2000 rounds; two increments overlapping on the plain int could lose one.
  EXPECT_EQ(counter, 8000);
}

}  // namespace
}  // namespace bexol
