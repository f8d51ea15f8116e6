// The library-wide state.
//
// SrvcLibraryState is made by static initialisation when the library is loaded, in the order
// of its members, and ended when the library is unloaded (End, in the reverse order): its
// tables are emptied, and what they own of their own is freed (their storage, and the timer
// records' chunks, records and all); the values they hold are not followed (left-over threads
// are not stopped, windows not destroyed). Nothing in it is ever destroyed: each member lives
// in an anonymous union of its own, so that a thread that still calls the library while the
// process ends (on ELF the library's end runs then too, while other threads go on) finds
// every member whole, only emptied, and fails cleanly.
//
// RegistryLock guards ThreadTable, WindowTable and InstanceTable; TimerLock guards
// TimerTable and the storage of its records. No code holds both, and neither is held while
// memory is allocated or freed, a thread is started or awaited, a window is made, destroyed,
// sent or posted to, a platform timer is made or killed, or client code runs (the tables'
// own storage, and the library's end, aside). Every write to the three tables happens under
// RegistryLock; WindowTable and InstanceTable, which every call and message to a context
// reads, are also read with no lock at all (SrvcLockFreeRegistry).
#pragma once

#include <atomic>
#include <memory>

#include "common/record_pool.h"
#include "core/critical_section.h"
#include "core/linked_registry.h"
#include "core/lock_free_registry.h"
#include "core/registry.h"
#include "core/service_window.h"
#include "vkbcore.h"

struct SrvcThread;  // a worker thread
struct SrvcTimer;   // a running timer

struct SrvcLibraryState {
    SrvcLibraryState();
    // Ends the state (End); no member is destroyed.
    ~SrvcLibraryState();
    SrvcLibraryState(const SrvcLibraryState&) = delete;
    SrvcLibraryState& operator=(const SrvcLibraryState&) = delete;

    // The library's end, at its unload: every table emptied under its lock, its storage
    // freed where no other thread can be in it, the locks ended. When the process ends on
    // Windows (its other threads stopped wherever they were) it does nothing at all.
    void End();

    // Worker thread id -> its record, of which the table is one of the shared owners.
    union {
        SrvcRegistry<DWORD, std::shared_ptr<SrvcThread>> ThreadTable;
    };
    union {
        SrvcWindow MainWindow;  // the main service window's holder
    };
    union {
        SrvcCriticalSection RegistryLock;
    };
    union {
        SrvcLockFreeRegistry<UINT_PTR, DWORD> InstanceTable;  // instance -> context
    };
    union {
        SrvcLockFreeRegistry<DWORD, HWND> WindowTable;  // context -> its service window
    };
    union {
        SrvcLinkedRegistry<UINT_PTR, SrvcTimer> TimerTable;  // platform timer id -> its record
    };
    // The storage of the SrvcTimer records, part of TimerTable's own storage: records are
    // taken from it and given back to it under TimerLock.
    union {
        RecordPool<SrvcTimer, 256> TimerRecords;
    };
    union {
        SrvcCriticalSection TimerLock;
    };
};

extern SrvcLibraryState LibraryState;

// The library's own module handle, recorded at process attach and fixed from then on.
extern HMODULE ModuleHandle;

// Start-ups not yet matched by a shut-down, minus one: -1 means not started. Changed only
// by the platform's interlocked operations.
extern LONG StartupCount;

// The main service window while the library is started, else null. Read by any thread.
extern std::atomic<HWND> MainWindowHandle;

// The path of the default profile file: "auvdc.dat" at load, the directory of a module
// followed by "auvdc.dat" after AuSrvcInitializeProfile. Process-wide, unguarded.
constexpr DWORD SRVC_PROFILE_PATH_SIZE = MAX_PATH;  // 259 characters and the zero
extern char ProfilePath[SRVC_PROFILE_PATH_SIZE];
constexpr char SRVC_PROFILE_FILE_NAME[] = "auvdc.dat";

// Plug-in modules by slot number 1 to 255; entry 0 is never used, an empty entry is null.
// Guarded by PlugInSlotLock, which is held for the table operation only: never while a
// module is loaded or freed (a module's own start-up and clean-up may call the exports).
constexpr DWORD SRVC_PLUGIN_SLOTS = 256;
extern HMODULE PlugInSlots[SRVC_PLUGIN_SLOTS];
extern SrvcCriticalSection PlugInSlotLock;

// Empties every slot without freeing anything.
void ResetPlugInSlots();
// Frees the module of every occupied slot, in slot order, and empties the slot.
void FreeAllPlugIns();
// Stores the module in the lowest empty slot and returns its number; 0 when all 255 are
// taken (the module is then held by no slot).
DWORD SrvcTakePlugInSlot(HMODULE module);
// Empties the slot and returns the module it held; null for an empty slot or a number
// outside 1 to 255. The caller owns the module from then on and frees it.
HMODULE SrvcReleasePlugInSlot(DWORD slot);
