// The lookup rules, over every table type of the library: exact-key lookup that never
// inserts, insertion only where absent, no 0 key or value, removal of a missing key is no
// error; with keys spaced by powers of two (thread ids, aligned addresses) and with the
// table growing and shrinking under thousands of entries.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "core/linked_registry.h"
#include "core/lock_free_registry.h"
#include "core/registry.h"
#include "vkbplatform.h"

namespace {

// One table under test. Values are made from tags (0 for none) so that one test body serves
// tables of plain values and tables of records alike.
template <template <class, class> class Table, class KeyType>
struct ValueTable {
    using Key = KeyType;
    Table<Key, UINT_PTR> table;

    bool Insert(Key key, UINT_PTR tag) { return table.InsertIfAbsent(key, tag); }
    UINT_PTR Lookup(Key key) { return table.Lookup(key); }
    bool Contains(Key key) { return table.Contains(key); }
    UINT_PTR Remove(Key key) { return table.Remove(key); }
    bool Empty() { return table.Empty(); }
};

template <class KeyType>
struct RecordTable {
    using Key = KeyType;
    struct Record : SrvcRegistryLink<Key> {
        explicit Record(UINT_PTR t) : tag(t) {}
        UINT_PTR tag;
    };
    SrvcLinkedRegistry<Key, Record> table;
    std::deque<Record> records;  // a fresh record per insertion, alive as long as the table

    bool Insert(Key key, UINT_PTR tag) {
        return table.InsertIfAbsent(key, tag == 0 ? nullptr : &records.emplace_back(tag));
    }
    UINT_PTR Lookup(Key key) { return TagOf(table.Lookup(key)); }
    bool Contains(Key key) { return table.Contains(key); }
    UINT_PTR Remove(Key key) { return TagOf(table.Remove(key)); }
    bool Empty() { return table.Empty(); }

    static UINT_PTR TagOf(const Record* record) { return record == nullptr ? 0 : record->tag; }
};

using MapOfThreadIds = ValueTable<SrvcRegistry, DWORD>;
using LockFreeOfContexts = ValueTable<SrvcLockFreeRegistry, DWORD>;
using LockFreeOfInstances = ValueTable<SrvcLockFreeRegistry, UINT_PTR>;
using LinkedOfTimerIds = RecordTable<UINT_PTR>;

struct SubjectNames {
    template <class T>
    static std::string GetName(int) {
        if (std::is_same_v<T, MapOfThreadIds>)
            return "OrderedMap";
        if (std::is_same_v<T, LockFreeOfContexts>)
            return "LockFreeDwordKeys";
        if (std::is_same_v<T, LockFreeOfInstances>)
            return "LockFreePointerKeys";
        return "Linked";
    }
};

template <class Subject>
class Registries : public ::testing::Test {
  protected:
    using TableKey = typename Subject::Key;
    static constexpr int kKeyBits = sizeof(TableKey) * CHAR_BIT;
    Subject subject;

    // Every entry of the model is found with its tag, and the probes are not.
    void ExpectHolds(const std::map<TableKey, UINT_PTR>& model, const std::vector<TableKey>& probes,
                     const char* when) {
        for (const auto& [key, tag] : model) {
            ASSERT_EQ(subject.Lookup(key), tag) << when << ", key " << key;
        }
        for (TableKey probe : probes) {
            if (model.count(probe) == 0) {
                ASSERT_EQ(subject.Lookup(probe), 0u) << when << ", missing key " << probe;
            }
        }
    }
};

using Subjects =
    ::testing::Types<MapOfThreadIds, LockFreeOfContexts, LockFreeOfInstances, LinkedOfTimerIds>;
TYPED_TEST_SUITE(Registries, Subjects, SubjectNames);

TYPED_TEST(Registries, LookupInsertionAndRemovalFollowTheRules) {
    auto& table = this->subject;
    EXPECT_EQ(table.Lookup(7), 0u);
    EXPECT_FALSE(table.Contains(7)) << "a lookup never inserts";
    EXPECT_TRUE(table.Empty());

    EXPECT_TRUE(table.Insert(7, 70));
    EXPECT_FALSE(table.Insert(7, 71));
    EXPECT_EQ(table.Lookup(7), 70u) << "the first value stays";
    EXPECT_EQ(table.Lookup(6), 0u);
    EXPECT_EQ(table.Lookup(8), 0u);

    EXPECT_FALSE(table.Insert(0, 1));
    EXPECT_FALSE(table.Insert(9, 0));
    EXPECT_FALSE(table.Contains(0));
    EXPECT_FALSE(table.Contains(9));

    EXPECT_EQ(table.Remove(7), 70u);
    EXPECT_EQ(table.Remove(7), 0u);
    EXPECT_EQ(table.Remove(9), 0u) << "a missing key is no error";
    EXPECT_TRUE(table.Empty());

    EXPECT_TRUE(table.Insert(7, 72)) << "a removed key may be listed again";
    EXPECT_EQ(table.Lookup(7), 72u);
}

TYPED_TEST(Registries, KeysAreWholeUnsignedValues) {
    using Key = typename TestFixture::TableKey;
    auto& table = this->subject;
    const Key high = ~Key{0};
    const Key low = static_cast<Key>(high & 0xFFFFFFFFu);
    const Key top = Key{1} << (TestFixture::kKeyBits - 1);
    EXPECT_TRUE(table.Insert(high, 1));
    EXPECT_EQ(table.Insert(low, 2), low != high) << "no truncation to 32 bits";
    EXPECT_TRUE(table.Insert(top, 3));
    EXPECT_TRUE(table.Insert(top | 1, 4));
    EXPECT_TRUE(table.Insert(1, 5)) << "differs from the last only in its top bit";
    EXPECT_EQ(table.Lookup(high), 1u);
    EXPECT_EQ(table.Lookup(low), low != high ? 2u : 1u);
    EXPECT_EQ(table.Lookup(top), 3u);
    EXPECT_EQ(table.Lookup(top | 1), 4u);
    EXPECT_EQ(table.Lookup(1), 5u);
    EXPECT_EQ(table.Lookup(top | 2), 0u);
}

// Every power of two of the key's width at once: the keys differ in one bit each, so a hash
// that drops bits would put several in one place or lose them.
TYPED_TEST(Registries, KeysSpacedByPowersOfTwoAreFoundExactly) {
    using Key = typename TestFixture::TableKey;
    std::map<Key, UINT_PTR> model;
    std::vector<Key> probes{0, 3, static_cast<Key>(~Key{0})};
    for (int bit = 0; bit < TestFixture::kKeyBits; ++bit) {
        Key key = Key{1} << bit;
        ASSERT_TRUE(this->subject.Insert(key, static_cast<UINT_PTR>(bit) + 1));
        model[key] = static_cast<UINT_PTR>(bit) + 1;
        probes.push_back(static_cast<Key>(key + 1));
        probes.push_back(static_cast<Key>(key - 1));
        probes.push_back(static_cast<Key>(key | (key >> 1)));
    }
    this->ExpectHolds(model, probes, "all listed");
    EXPECT_FALSE(this->subject.Empty());
    for (auto& [key, tag] : model) {
        ASSERT_EQ(this->subject.Remove(key), tag);
    }
    EXPECT_TRUE(this->subject.Empty()) << "the probes listed nothing";
}

// Runs of keys with strides from 1 to high powers of two, listed and unlisted in waves so
// that the table grows, refills the places of removed keys and shrinks again, checked
// against an ordered map after every wave.
TYPED_TEST(Registries, GrowthUnderLoadKeepsEveryEntry) {
    using Key = typename TestFixture::TableKey;
    constexpr int kRun = 3000;
    const int strideBits[] = {0, 2, 6, 12, 19, TestFixture::kKeyBits - 13};
    std::map<Key, UINT_PTR> model;
    std::vector<Key> probes;
    UINT_PTR nextTag = 1;
    for (int bits : strideBits) {
        SCOPED_TRACE("stride 2^" + std::to_string(bits));
        const Key stride = Key{1} << bits;
        const Key base = static_cast<Key>(stride * 5 + 3);
        std::vector<Key> run;
        for (int i = 0; i < kRun; ++i) {
            run.push_back(static_cast<Key>(base + stride * static_cast<Key>(i)));
        }
        for (Key key : run) {
            bool fresh = model.count(key) == 0;
            ASSERT_EQ(this->subject.Insert(key, nextTag), fresh) << key;
            if (fresh) {
                model[key] = nextTag++;
            }
            probes.push_back(static_cast<Key>(key + stride / 2 + 1));
        }
        this->ExpectHolds(model, probes, "after the run's insertion");
        // Every other key out, then back under a new tag.
        for (size_t i = 0; i < run.size(); i += 2) {
            ASSERT_EQ(this->subject.Remove(run[i]), model[run[i]]);
            model.erase(run[i]);
        }
        this->ExpectHolds(model, run, "after every other key's removal");
        for (size_t i = 0; i < run.size(); i += 2) {
            ASSERT_TRUE(this->subject.Insert(run[i], nextTag));
            model[run[i]] = nextTag++;
        }
        this->ExpectHolds(model, probes, "after the reinsertion");
    }
    for (auto& [key, tag] : model) {
        ASSERT_EQ(this->subject.Remove(key), tag);
    }
    EXPECT_TRUE(this->subject.Empty());
    this->ExpectHolds({}, probes, "emptied");
    ASSERT_TRUE(this->subject.Insert(42, 1)) << "an emptied table takes entries again";
    EXPECT_EQ(this->subject.Lookup(42), 1u);
}

}  // namespace
