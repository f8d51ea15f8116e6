// The service window of a context, as WindowTable lists it.
#pragma once

#include "vkbcore.h"

// The window listed for the context, or null when there is none (context 0 never has one).
// Takes RegistryLock for the lookup alone: the window may be destroyed as soon as it is
// released, and the post or send that follows then fails.
HWND SrvcContextWindow(DWORD context);

// The window of the context that an instance is bound to, looked up in InstanceTable and
// WindowTable under one holding of RegistryLock; null when the instance is not bound or its
// context has no window.
HWND SrvcInstanceWindow(UINT_PTR instance);
