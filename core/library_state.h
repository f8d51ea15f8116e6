// The library-wide state.
//
// SrvcLibraryState is made by static initialisation when the library is loaded and cleaned
// up at unload in the reverse order of its members; emptying a table frees only its entries
// (left-over threads are not stopped, windows not destroyed, their records not freed). The
// timer records' storage is the exception: its chunks go with the library, records and all.
//
// RegistryLock guards ThreadTable, WindowTable and InstanceTable; TimerLock guards
// TimerTable and the storage of its records. No code holds both, and neither is held while
// memory is allocated or freed, a thread is started or awaited, a window is made, destroyed,
// sent or posted to, a platform timer is made or killed, or client code runs (the tables'
// own storage aside). Every write to the three tables happens under RegistryLock;
// WindowTable and InstanceTable, which every call and message to a context reads, are also
// read with no lock at all (SrvcLockFreeRegistry).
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
    // Worker thread id -> its record, of which the table is one of the shared owners.
    SrvcRegistry<DWORD, std::shared_ptr<SrvcThread>> ThreadTable;
    SrvcWindow MainWindow;  // the main service window's holder
    SrvcCriticalSection RegistryLock;
    SrvcLockFreeRegistry<UINT_PTR, DWORD> InstanceTable;  // instance -> context
    SrvcLockFreeRegistry<DWORD, HWND> WindowTable;        // context -> its service window
    SrvcLinkedRegistry<UINT_PTR, SrvcTimer> TimerTable;   // platform timer id -> its record
    // The storage of the SrvcTimer records, part of TimerTable's own storage: records are
    // taken from it and given back to it under TimerLock. Its chunks are freed at unload,
    // with whatever records they still hold.
    RecordPool<SrvcTimer, 256> TimerRecords;
    SrvcCriticalSection TimerLock;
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
