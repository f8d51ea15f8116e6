// The platform's loader tells the library of every thread's end (DLL_THREAD_DETACH in
// core/win32/dll_main.cpp), so there is nothing to arrange.
#include "core/thread_detach.h"

void SrvcWatchThreadEnd() {}
