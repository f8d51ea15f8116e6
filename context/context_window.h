// The service window of a context, as WindowTable lists it. Both lookups take no lock
// (SrvcLockFreeRegistry): a caller on the path of every call and message to a context does
// not wait for the threads that create and destroy workers, nor for each other.
#pragma once

#include "vkbcore.h"

// The window listed for the context, or null when there is none (context 0 never has one).
// The window may be unlisted and destroyed as soon as it is found, even while it is being
// found: the post or send that follows then fails on the dead window (a window handle is
// never given to a newer window).
HWND SrvcContextWindow(DWORD context);

// The window of the context that an instance is bound to, looked up in InstanceTable and
// then WindowTable; null when the instance is not bound or its context has no window.
HWND SrvcInstanceWindow(UINT_PTR instance);
