// Lookups that take no lock, racing the writers of the same table: entries listed before the
// race are found at every moment, whatever the writers do to the table's storage (growth,
// rebuilds that drop removed keys, refilled slots), and a lookup of any other key yields the
// value that key was listed with or none, never another key's. The sanitizer builds check
// that no lookup reads an array after it was freed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "core/critical_section.h"
#include "core/lock_free_registry.h"
#include "vkbplatform.h"

namespace {

using namespace std::chrono_literals;

constexpr int kReaders = 4;
constexpr int kWriters = 2;
constexpr int kStableKeys = 64;
constexpr int kWaveKeys = 512;
constexpr int kMaxWaves = 400;
constexpr auto kTimeBox = 400ms;

// Every key is listed with this value only, so a reader can tell a right answer.
UINT_PTR ValueOf(DWORD key) {
    return (UINT_PTR{key} << 1) | 1;
}

// Thread-id-like keys, 4 apart.
DWORD StableKey(int i) {
    return 4 * static_cast<DWORD>(i + 1);
}

// Keys 16 apart, fresh in every wave (of 64 in turn), so that removed keys pile up and force
// rebuilds; writer `lane` has keys of its own.
DWORD WaveKey(int lane, int wave, int i) {
    return (static_cast<DWORD>(wave % 64 + 1) << 20) | (static_cast<DWORD>(lane) << 19) |
           (static_cast<DWORD>(i) << 4);
}

TEST(LockFreeRegistry, LookupsRacingInsertionRemovalAndGrowthSeeOnlyWhatWasListed) {
    SrvcLockFreeRegistry<DWORD, UINT_PTR> table;
    SrvcCriticalSection lock;  // the writers' lock, as RegistryLock is for the library's tables
    for (int i = 0; i < kStableKeys; ++i) {
        SrvcLock hold(lock);
        ASSERT_TRUE(table.InsertIfAbsent(StableKey(i), ValueOf(StableKey(i))));
    }

    std::atomic<int> writersLeft{kWriters};
    std::atomic<int> latestWave{0};
    std::atomic<long> missedStable{0}, wrongValue{0}, foundUnlisted{0}, foundWave{0};
    auto deadline = std::chrono::steady_clock::now() + kTimeBox;

    auto writer = [&](int lane) {
        for (int wave = 0; wave < kMaxWaves && std::chrono::steady_clock::now() < deadline;
             ++wave) {
            latestWave.store(wave, std::memory_order_relaxed);
            // One lock hold per operation, so that lookups interleave with each step.
            for (int i = 0; i < kWaveKeys; ++i) {
                DWORD key = WaveKey(lane, wave, i);
                SrvcLock hold(lock);
                EXPECT_TRUE(table.InsertIfAbsent(key, ValueOf(key)));
            }
            if (wave % 2 == 1) {
                // Half of them out and back in: removed keys' slots are filled again.
                for (int i = 0; i < kWaveKeys; i += 2) {
                    DWORD key = WaveKey(lane, wave, i);
                    SrvcLock hold(lock);
                    EXPECT_EQ(table.Remove(key), ValueOf(key));
                    EXPECT_TRUE(table.InsertIfAbsent(key, ValueOf(key)));
                }
            }
            for (int i = 0; i < kWaveKeys; ++i) {
                DWORD key = WaveKey(lane, wave, i);
                SrvcLock hold(lock);
                EXPECT_EQ(table.Remove(key), ValueOf(key));
            }
        }
        writersLeft.fetch_sub(1);
    };

    auto reader = [&](unsigned seed) {
        std::minstd_rand random(seed);
        for (long n = 0; writersLeft.load(std::memory_order_relaxed) > 0; ++n) {
            DWORD stable = StableKey(static_cast<int>(n % kStableKeys));
            if (table.Lookup(stable) != ValueOf(stable)) {
                missedStable.fetch_add(1);
            }
            int wave = latestWave.load(std::memory_order_relaxed) - static_cast<int>(random() % 2);
            DWORD key = WaveKey(static_cast<int>(random() % kWriters), wave < 0 ? 0 : wave,
                                static_cast<int>(random() % kWaveKeys));
            UINT_PTR value = table.Lookup(key);
            if (value != 0 && value != ValueOf(key)) {
                wrongValue.fetch_add(1);
            }
            if (value != 0) {
                foundWave.fetch_add(1, std::memory_order_relaxed);
            }
            if (table.Lookup(key + 1) != 0 || table.Lookup(stable + 2) != 0) {
                foundUnlisted.fetch_add(1);
            }
        }
    };

    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back(reader, static_cast<unsigned>(r) + 1);
    }
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back(writer, w);
    }
    for (auto& thread : threads) {
        thread.join();
    }

    EXPECT_EQ(missedStable.load(), 0) << "an entry listed all along was not found";
    EXPECT_EQ(wrongValue.load(), 0) << "a lookup yielded another key's value";
    EXPECT_EQ(foundUnlisted.load(), 0) << "a key never listed was found";
    EXPECT_GT(foundWave.load(), 0) << "the lookups never met the writers' entries";

    SrvcLock hold(lock);
    EXPECT_EQ(table.Remove(1), 0u);
    EXPECT_EQ(table.RetiredArrays(), 0u) << "with no reader left, a write frees what was replaced";
    for (int i = 0; i < kStableKeys; ++i) {
        ASSERT_EQ(table.Remove(StableKey(i)), ValueOf(StableKey(i)));
    }
    EXPECT_TRUE(table.Empty());
}

// A thread's remembered answer is given again only while its table is unchanged: after any
// change by this thread or another, and in a table of the same kind made later at the same
// address, the lookup reads the table again.
TEST(LockFreeRegistry, RememberedAnswersFollowEveryChange) {
    using Table = SrvcLockFreeRegistry<DWORD, UINT_PTR>;
    SrvcCriticalSection lock;
    std::optional<Table> table;
    table.emplace();
    const DWORD key = 40;

    auto insert = [&](DWORD which, UINT_PTR value) {
        SrvcLock hold(lock);
        return table->InsertIfAbsent(which, value);
    };
    auto remove = [&](DWORD which) {
        SrvcLock hold(lock);
        return table->Remove(which);
    };

    ASSERT_TRUE(insert(key, 1));
    EXPECT_EQ(table->Lookup(key), 1u);
    EXPECT_EQ(table->Lookup(key), 1u);
    EXPECT_EQ(remove(key), 1u);
    EXPECT_EQ(table->Lookup(key), 0u) << "a removal by this thread";
    ASSERT_TRUE(insert(key, 3));
    EXPECT_EQ(table->Lookup(key), 3u) << "the key listed again, with another value";
    EXPECT_EQ(table->Lookup(key + 4), 0u);
    EXPECT_EQ(table->Lookup(key), 3u);

    // Another thread's change, between two lookups of this one.
    std::thread other([&] {
        EXPECT_EQ(remove(key), 3u);
        EXPECT_TRUE(insert(key, 5));
    });
    other.join();
    EXPECT_EQ(table->Lookup(key), 5u) << "a change by another thread";

    // A table made where the last one was, brought to the same number of changes.
    table.reset();
    table.emplace();
    ASSERT_TRUE(insert(key + 4, 7));
    ASSERT_EQ(remove(key + 4), 7u);
    ASSERT_TRUE(insert(key + 4, 7));
    ASSERT_EQ(remove(key + 4), 7u);
    ASSERT_TRUE(insert(key + 8, 9));
    EXPECT_EQ(table->Lookup(key), 0u) << "an answer of the table that was there before";
    EXPECT_EQ(table->Lookup(key + 8), 9u);
}

// Entries that hold 0 (the bindings of an ended worker): none for their readers, also for a
// thread that had their old value remembered, and their keys are never listed again, across
// a rebuild of the array too; a removal still takes them out. Other entries keep their values.
TEST(LockFreeRegistry, EntriesThatHoldZeroAreNoneForReadersAndNeverListedAgain) {
    SrvcLockFreeRegistry<DWORD, UINT_PTR> table;
    SrvcCriticalSection lock;
    {
        SrvcLock hold(lock);
        ASSERT_TRUE(table.InsertIfAbsent(4, 100));
        ASSERT_TRUE(table.InsertIfAbsent(8, 100));
        ASSERT_TRUE(table.InsertIfAbsent(12, 200));
    }
    EXPECT_EQ(table.Lookup(4), 100u);  // remembered by this thread
    {
        SrvcLock hold(lock);
        EXPECT_EQ(table.ZeroEntriesHolding(100), 2u);
    }
    EXPECT_EQ(table.Lookup(4), 0u);
    EXPECT_EQ(table.Lookup(8), 0u);
    EXPECT_EQ(table.Lookup(12), 200u);
    SrvcLock hold(lock);
    EXPECT_FALSE(table.InsertIfAbsent(4, 300));
    EXPECT_FALSE(table.Empty());
    for (DWORD key = 16; key < 16 + 4 * 64; key += 4) {  // grows the array: two rebuilds
        ASSERT_TRUE(table.InsertIfAbsent(key, key));
    }
    EXPECT_FALSE(table.InsertIfAbsent(8, 300)) << "after a rebuild";
    EXPECT_EQ(table.Lookup(8), 0u);
    EXPECT_EQ(table.Lookup(12), 200u);
    EXPECT_EQ(table.Remove(8), 0u);
    EXPECT_TRUE(table.InsertIfAbsent(8, 300)) << "a removed entry";
    EXPECT_EQ(table.Lookup(8), 300u);
}

// The library's end of a table while readers still look it up (as threads still call the
// library while the process ends): every lookup gives a value that was listed or nothing,
// the ended table finds nothing, and the array a reader may be in is freed only once it
// cannot be (the sanitizer builds check that no lookup reads freed storage).
TEST(LockFreeRegistry, AnEndedTableFindsNothingAndFreesOnlyWhatNoReaderIsIn) {
    using Table = SrvcLockFreeRegistry<DWORD, UINT_PTR>;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto table = std::make_unique<Table>();
        SrvcCriticalSection lock;
        {
            SrvcLock hold(lock);
            for (int i = 0; i < kStableKeys; ++i) {
                ASSERT_TRUE(table->InsertIfAbsent(StableKey(i), ValueOf(StableKey(i))));
            }
        }
        std::atomic<bool> ended{false};
        std::atomic<long> wrong{0}, foundAfterEnd{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < kReaders; ++r) {
            readers.emplace_back([&, r] {
                for (int n = 0; n < 20000; ++n) {
                    bool before = ended.load(std::memory_order_acquire);
                    DWORD key = StableKey((n * 7 + r) % kStableKeys);  // a new key each time
                    UINT_PTR value = table->Lookup(key);
                    wrong += value != 0 && value != ValueOf(key);
                    foundAfterEnd += before && value != 0;
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
        {
            SrvcLock hold(lock);
            table->End();
            EXPECT_TRUE(table->Empty());
        }
        ended.store(true, std::memory_order_release);
        for (std::thread& reader : readers) {
            reader.join();
        }
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(foundAfterEnd.load(), 0);
        EXPECT_EQ(table->Lookup(StableKey(0)), 0u);
        SrvcLock hold(lock);
        EXPECT_TRUE(table->InsertIfAbsent(StableKey(0), 1)) << "an ended table still works";
        table->Remove(StableKey(0));
    }
}

}  // namespace
