// The reclamation of storage that readers use with no lock: storage replaced while a reader
// holds it is kept until the hold ends, also for readers beyond the slots; and, raced by
// many readers, storage that the writer frees as soon as it may is never read afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/reader_slots.h"

namespace {

using namespace std::chrono_literals;
using Hold = SrvcReaderSlots::Hold<int>;

TEST(ReaderSlots, ReplacedStorageIsKeptWhileAReaderHoldsIt) {
    SrvcReaderSlots readers;
    int first = 1, second = 2;
    std::atomic<int*> current{&first};
    {
        Hold hold(readers, current);
        EXPECT_EQ(hold.Get(), &first);
        current.store(&second);
        EXPECT_FALSE(readers.MayFree(&first)) << "a reader is in it";
        EXPECT_EQ(hold.Get(), &first) << "a hold keeps what it found";
        Hold later(readers, current);
        EXPECT_EQ(later.Get(), &second);
    }
    EXPECT_TRUE(readers.MayFree(&first));
    EXPECT_TRUE(readers.MayFree(&second));

    std::atomic<int*> none{nullptr};
    Hold empty(readers, none);
    EXPECT_EQ(empty.Get(), nullptr);
}

TEST(ReaderSlots, AReaderBeyondTheSlotsKeepsEveryReplacedStorage) {
    SrvcReaderSlots readers;
    int first = 1, second = 2;
    std::atomic<int*> current{&first};
    std::vector<std::unique_ptr<Hold>> holds;
    for (unsigned n = 0; n < SrvcReaderSlots::kSlots; ++n) {
        holds.push_back(std::make_unique<Hold>(readers, current));
    }
    current.store(&second);
    {
        Hold beyond(readers, current);
        EXPECT_EQ(beyond.Get(), &second);
        holds.clear();
        EXPECT_FALSE(readers.MayFree(&first))
            << "the writer cannot tell what a reader without a slot is in";
    }
    EXPECT_TRUE(readers.MayFree(&first));
}

// One writer replaces a record over and over and frees each replaced one as soon as MayFree
// allows; readers, more at once than there are slots, check the record they hold each time.
TEST(ReaderSlots, StorageFreedWhenAllowedIsNeverReadAgain) {
    constexpr int kReaders = 6;
    constexpr int kNested = 6;  // holds per reader at once: up to 36, beyond the 32 slots
    constexpr long kMagic = 0x5EED;
    struct Record {
        std::atomic<long> magic{kMagic};
        long serial = 0;
    };
    SrvcReaderSlots readers;
    std::atomic<Record*> current{new Record};
    std::atomic<bool> writing{true};
    std::atomic<long> badReads{0}, reads{0};

    auto reader = [&] {
        while (writing.load()) {
            std::vector<std::unique_ptr<SrvcReaderSlots::Hold<Record>>> holds;
            for (int n = 0; n < kNested; ++n) {
                holds.push_back(std::make_unique<SrvcReaderSlots::Hold<Record>>(readers, current));
                std::this_thread::yield();
                for (auto& hold : holds) {
                    if (hold->Get()->magic.load() != kMagic) {
                        badReads.fetch_add(1);
                    }
                }
                reads.fetch_add(1, std::memory_order_relaxed);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back(reader);
    }

    std::vector<Record*> retired;
    size_t freed = 0;
    auto deadline = std::chrono::steady_clock::now() + 300ms;
    for (long serial = 1; std::chrono::steady_clock::now() < deadline; ++serial) {
        auto* fresh = new Record;
        fresh->serial = serial;
        retired.push_back(current.exchange(fresh, std::memory_order_seq_cst));
        for (auto place = retired.begin(); place != retired.end();) {
            if (readers.MayFree(*place)) {
                (*place)->magic.store(0);  // what a reader would see in reused memory
                delete *place;
                place = retired.erase(place);
                ++freed;
            } else {
                ++place;
            }
        }
    }
    writing = false;
    for (auto& thread : threads) {
        thread.join();
    }
    for (Record* record : retired) {
        EXPECT_TRUE(readers.MayFree(record)) << "no reader is left";
        delete record;
    }
    delete current.load();

    EXPECT_EQ(badReads.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_GT(freed, 0u) << "the writer never got to free anything";
}

}  // namespace
