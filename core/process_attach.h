// The library's entry point, called by the platform's loader with the module handle and the
// reason: process attach records ModuleHandle; process detach records whether the process is
// ending (the loader's reserved word is not null then); the other reasons do nothing.
// Loading never fails on its account.
#pragma once

#include "vkbplatform.h"

BOOL WINAPI SrvcEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved);

// True once the loader has said that the library is detached because the process ends, not
// because it is unloaded. On Windows the process's other threads are gone by then, stopped
// wherever they were (inside the library's locks, or the heap's): the library's end then frees
// nothing and takes no lock, as the platform's rule for a DLL at process end asks. The ELF
// loader does not say (core/posix/process_attach.cpp): there it stays false, and the
// library's end is safe for the threads that still call the library while the process ends.
bool SrvcProcessEnds();
