// The POSIX threads calls that the statically linked GCC run time makes
// (libstdc++'s guarded statics and emergency exception pool, libgcc's unwinder
// tables and emulated thread-local storage), answered with the platform's own
// slim locks, condition variables and TLS indexes instead of the toolchain's
// POSIX threads library. Linked into a DLL, that library takes a TLS index on
// the DLL's first call of pthread_once (every load makes one: the unwinder's
// frame registration and every guarded static reach it) and never gives it
// back, so a process could load the DLL only about 1,080 times before the
// indexes ran out, for itself and every other module. Here a load gives back at
// its unload what it took: the locks and condition variables are records in a
// fixed table in the DLL's own data, and the keys' TLS indexes are freed when
// the DLL's static objects are destroyed.
//
// Only what the run time calls is provided: a call of anything else
// (pthread_create, a timed wait) fails the DLL's link (--no-undefined), which
// is where to add it. The types and the static initial values are those of the
// toolchain's header, which the run time was compiled with: pthread_mutex_t and
// pthread_cond_t are pointer-sized integers that hold a record's address once
// made, and before that a static initial value (-1 a plain mutex or a condition
// variable, -2 an error-checking mutex, taken as plain, -3 a recursive mutex);
// pthread_once_t is a long, 0 before its call; pthread_key_t is an index into
// the table of keys.
//
// The file is linked into each shipped DLL itself (vkbcore.dll, vkbxprt.dll),
// not into the library's objects, which the test programs link with the
// toolchain's own POSIX threads library. It needs nothing of the DLL's other
// code: a thread's end reaches it through a TLS callback of its own.
#include <errno.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "vkbplatform.h"

namespace {

// One mutex or condition variable of the run time's. A recursive mutex counts
// its owner's locks; a plain one does not look at owner or depth.
struct SrvcSyncRecord {
    std::atomic<bool> taken{false};
    bool fromHeap = false;  // made when the table was full
    bool recursive = false;
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
    std::atomic<DWORD> owner{0};  // the thread holding a recursive mutex, 0 for none
    unsigned depth = 0;           // its locks, changed by the owner alone
};

// The run time makes a handful; beyond the table a record comes from the heap,
// and one of a static mutex is then never freed.
constexpr size_t kSyncRecords = 32;
// Made before any code runs (constinit): the run time takes records while the
// DLL's static objects are being made, its own among the first.
constinit SrvcSyncRecord RunTimeSyncRecords[kSyncRecords];

constexpr intptr_t kStaticPlain = -1;
constexpr intptr_t kStaticErrorCheck = -2;
constexpr intptr_t kStaticRecursive = -3;

SrvcSyncRecord* SrvcTakeSyncRecord(bool recursive) {
    SrvcSyncRecord* record = nullptr;
    for (SrvcSyncRecord& each : RunTimeSyncRecords) {
        bool taken = false;
        if (each.taken.compare_exchange_strong(taken, true, std::memory_order_acquire)) {
            record = &each;
            break;
        }
    }
    if (record == nullptr) {
        void* storage = HeapAlloc(GetProcessHeap(), 0, sizeof(SrvcSyncRecord));
        if (storage == nullptr) {
            return nullptr;
        }
        record = new (storage) SrvcSyncRecord;
        record->taken.store(true, std::memory_order_relaxed);
        record->fromHeap = true;
    }
    record->recursive = recursive;
    record->lock = SRWLOCK_INIT;
    record->condition = CONDITION_VARIABLE_INIT;
    record->owner.store(0, std::memory_order_relaxed);
    record->depth = 0;
    return record;
}

void SrvcGiveSyncRecord(SrvcSyncRecord* record) {
    if (record->fromHeap) {
        record->~SrvcSyncRecord();
        HeapFree(GetProcessHeap(), 0, record);
    } else {
        record->taken.store(false, std::memory_order_release);
    }
}

bool SrvcIsStaticValue(intptr_t value) {
    return value == kStaticPlain || value == kStaticErrorCheck || value == kStaticRecursive;
}

// The record behind a mutex or condition variable, made on the first use of one
// that was initialised statically; null when none can be had. Two threads'
// first uses race for the word: one record is kept, the other given back.
SrvcSyncRecord* SrvcSyncRecordOf(intptr_t* word) {
    std::atomic_ref<intptr_t> value(*word);
    intptr_t seen = value.load(std::memory_order_acquire);
    if (!SrvcIsStaticValue(seen)) {
        return reinterpret_cast<SrvcSyncRecord*>(seen);
    }
    SrvcSyncRecord* fresh = SrvcTakeSyncRecord(seen == kStaticRecursive);
    if (fresh == nullptr) {
        return nullptr;
    }
    if (value.compare_exchange_strong(seen, reinterpret_cast<intptr_t>(fresh),
                                      std::memory_order_acq_rel, std::memory_order_acquire)) {
        return fresh;
    }
    SrvcGiveSyncRecord(fresh);
    return reinterpret_cast<SrvcSyncRecord*>(seen);
}

// The run time's keys: a TLS index each, and the destructor of the values left
// in it at a thread's end. A key is made once (emulated thread-local storage
// makes one) and kept until the DLL is unloaded.
struct SrvcRunTimeKey {
    std::atomic<DWORD> index{TLS_OUT_OF_INDEXES};
    void (*destructor)(void*) = nullptr;
};

class SrvcRunTimeKeyTable {
  public:
    static constexpr size_t kKeys = 16;

    SrvcRunTimeKeyTable() = default;
    SrvcRunTimeKeyTable(const SrvcRunTimeKeyTable&) = delete;
    SrvcRunTimeKeyTable& operator=(const SrvcRunTimeKeyTable&) = delete;

    // The DLL is being unloaded (or the process ends): no thread runs its code
    // any more. The calling thread's values are destroyed, as at its end, and
    // every index is given back.
    ~SrvcRunTimeKeyTable() {
        RunDestructors();
        for (SrvcRunTimeKey& key : keys_) {
            DWORD index = key.index.exchange(TLS_OUT_OF_INDEXES);
            if (index != TLS_OUT_OF_INDEXES) {
                TlsFree(index);
            }
        }
    }

    int Create(pthread_key_t* key, void (*destructor)(void*)) {
        DWORD index = TlsAlloc();
        if (index == TLS_OUT_OF_INDEXES) {
            return EAGAIN;
        }
        for (size_t slot = 0; slot < kKeys; ++slot) {
            if (claimed_[slot].exchange(true, std::memory_order_acq_rel)) {
                continue;
            }
            keys_[slot].destructor = destructor;
            keys_[slot].index.store(index, std::memory_order_release);
            *key = static_cast<pthread_key_t>(slot);
            return 0;
        }
        TlsFree(index);
        return EAGAIN;
    }

    // The key's TLS index, or TLS_OUT_OF_INDEXES for a key that names none.
    DWORD Index(pthread_key_t key) const {
        return key < kKeys ? keys_[key].index.load(std::memory_order_acquire) : TLS_OUT_OF_INDEXES;
    }

    // The calling thread's values, each destroyed once it is set back to null, in
    // rounds while a destructor leaves new values behind (at most four, as POSIX
    // allows).
    void RunDestructors() {
        for (int round = 0; round < 4; ++round) {
            bool ranAny = false;
            for (SrvcRunTimeKey& key : keys_) {
                DWORD index = key.index.load(std::memory_order_acquire);
                if (index == TLS_OUT_OF_INDEXES || key.destructor == nullptr) {
                    continue;
                }
                void* value = TlsGetValue(index);
                if (value != nullptr) {
                    TlsSetValue(index, nullptr);
                    key.destructor(value);
                    ranAny = true;
                }
            }
            if (!ranAny) {
                return;
            }
        }
    }

  private:
    std::atomic<bool> claimed_[kKeys] = {};
    SrvcRunTimeKey keys_[kKeys];
};

constinit SrvcRunTimeKeyTable RunTimeKeys;

// A thread that ends runs no more of the DLL's code: its values go.
void NTAPI SrvcRunTimeThreadEnd(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_DETACH) {
        RunTimeKeys.RunDestructors();
    }
}

}  // namespace

// The loader calls the DLL's TLS callbacks, those of the .CRT$XL* sections that
// the run time's TLS directory spans, for every thread's attach and detach.
extern "C" __attribute__((section(".CRT$XLF"), used))
const PIMAGE_TLS_CALLBACK SrvcRunTimeTlsCallback = SrvcRunTimeThreadEnd;

extern "C" {

int pthread_once(pthread_once_t* once, void (*function)(void)) {
    // 0: not run, 1: running on some thread, 2: done.
    std::atomic_ref<pthread_once_t> state(*once);
    pthread_once_t seen = 0;
    if (state.compare_exchange_strong(seen, 1, std::memory_order_acquire)) {
        function();
        state.store(2, std::memory_order_release);
        return 0;
    }
    // Another thread runs it: the run time's once functions only set up a lock or
    // a table.
    while (state.load(std::memory_order_acquire) != 2) {
        SwitchToThread();
    }
    return 0;
}

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes) {
    if (attributes != nullptr) {
        return ENOTSUP;  // the run time asks for none
    }
    SrvcSyncRecord* record = SrvcTakeSyncRecord(false);
    if (record == nullptr) {
        return ENOMEM;
    }
    *mutex = reinterpret_cast<intptr_t>(record);
    return 0;
}

int pthread_mutex_destroy(pthread_mutex_t* mutex) {
    intptr_t value = *mutex;
    if (!SrvcIsStaticValue(value) && value != 0) {
        SrvcGiveSyncRecord(reinterpret_cast<SrvcSyncRecord*>(value));
    }
    *mutex = kStaticPlain;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    SrvcSyncRecord* record = SrvcSyncRecordOf(mutex);
    if (record == nullptr) {
        return ENOMEM;
    }
    if (record->recursive) {
        const DWORD self = GetCurrentThreadId();
        if (record->owner.load(std::memory_order_relaxed) == self) {
            ++record->depth;
            return 0;
        }
        AcquireSRWLockExclusive(&record->lock);
        record->owner.store(self, std::memory_order_relaxed);
        record->depth = 1;
        return 0;
    }
    AcquireSRWLockExclusive(&record->lock);
    return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
    SrvcSyncRecord* record = SrvcSyncRecordOf(mutex);
    if (record == nullptr) {
        return EINVAL;
    }
    if (record->recursive) {
        if (record->owner.load(std::memory_order_relaxed) != GetCurrentThreadId()) {
            return EPERM;
        }
        if (--record->depth > 0) {
            return 0;
        }
        record->owner.store(0, std::memory_order_relaxed);
    }
    ReleaseSRWLockExclusive(&record->lock);
    return 0;
}

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
    SrvcSyncRecord* waitOn = SrvcSyncRecordOf(condition);
    SrvcSyncRecord* held = SrvcSyncRecordOf(mutex);
    if (waitOn == nullptr || held == nullptr) {
        return ENOMEM;
    }
    // A recursive mutex is given up whole for the wait and taken back as it was
    // held.
    const unsigned depth = held->depth;
    if (held->recursive) {
        held->owner.store(0, std::memory_order_relaxed);
    }
    SleepConditionVariableSRW(&waitOn->condition, &held->lock, INFINITE, 0);
    if (held->recursive) {
        held->owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
        held->depth = depth;
    }
    return 0;
}

int pthread_cond_broadcast(pthread_cond_t* condition) {
    SrvcSyncRecord* record = SrvcSyncRecordOf(condition);
    if (record == nullptr) {
        return ENOMEM;
    }
    WakeAllConditionVariable(&record->condition);
    return 0;
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    return RunTimeKeys.Create(key, destructor);
}

void* pthread_getspecific(pthread_key_t key) {
    DWORD index = RunTimeKeys.Index(key);
    if (index == TLS_OUT_OF_INDEXES) {
        return nullptr;
    }
    // A read of the run time's thread-local storage leaves the platform's last
    // error as it was (TlsGetValue sets it), as its caller's caller may read it
    // next.
    DWORD lastError = GetLastError();
    void* value = TlsGetValue(index);
    SetLastError(lastError);
    return value;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
    DWORD index = RunTimeKeys.Index(key);
    if (index == TLS_OUT_OF_INDEXES) {
        return EINVAL;
    }
    return TlsSetValue(index, const_cast<void*>(value)) ? 0 : ENOMEM;
}

int sched_yield(void) {
    SwitchToThread();
    return 0;
}

}  // extern "C"
