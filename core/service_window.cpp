// Service windows: the class VKB_AVSERVICE and its registration count, creation with the
// creation hook, destruction, and the window procedure.
#include "core/service_window.h"

#include "core/call.h"
#include "core/critical_section.h"

namespace {

// Service-window creations not yet matched by a destruction. The class is registered while
// it is above 0. ClassLock makes each change of the count and the registration or
// unregistration that goes with it one step for all threads that make or destroy service
// windows.
DWORD WindowClassCount = 0;
SrvcCriticalSection ClassLock;

bool RaiseWindowClassCount(HMODULE owner) {
    SrvcLock hold(ClassLock);
    if (WindowClassCount == 0) {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = SrvcWindowProc;
        windowClass.cbWndExtra = sizeof(LONG_PTR);
        windowClass.hInstance = owner;
        windowClass.lpszClassName = SRVC_WINDOW_CLASS;
        if (RegisterClassA(&windowClass) == 0) {
            return false;
        }
    }
    WindowClassCount += 1;
    return true;
}

void LowerWindowClassCount(HMODULE owner) {
    SrvcLock hold(ClassLock);
    WindowClassCount -= 1;
    if (WindowClassCount == 0) {
        UnregisterClassA(SRVC_WINDOW_CLASS, owner);
    }
}

// Installed only while CreateWindowExA runs on this thread: the new window starts with no
// holder, so every message before the link goes to the default window procedure.
LRESULT CALLBACK SrvcCreateHook(int code, WPARAM wParam, LPARAM) {
    if (code == HCBT_CREATEWND) {
        SetWindowLongPtrA(reinterpret_cast<HWND>(wParam), 0, 0);
    }
    return 0;
}

// Frees the calls that were still queued for a destroyed window; none of them runs.
void DropQueuedCalls(HWND window) {
    MSG msg;
    while (PeekMessageA(&msg, window, SRVC_MSG_CALL, SRVC_MSG_CALL, PM_REMOVE)) {
        SrvcDropCall(reinterpret_cast<SrvcCall*>(msg.lParam));
    }
}

// Unlinks the window from its holder and destroys it, freeing the calls still queued for it
// unrun. False if the platform did not destroy it: gone already, or another thread's (only
// the window's own thread may destroy it).
bool DestroyUnlinked(HWND window) {
    SetWindowLongPtrA(window, 0, 0);
    if (!DestroyWindow(window)) {
        return false;
    }
    DropQueuedCalls(window);
    return true;
}

}  // namespace

HWND SrvcCreateServiceWindow(SrvcWindow& holder, HMODULE owner) {
    if (!RaiseWindowClassCount(owner)) {
        holder.window = nullptr;
        return nullptr;
    }
    HHOOK hook = SetWindowsHookExA(WH_CBT, SrvcCreateHook, nullptr, GetCurrentThreadId());
    HWND window = CreateWindowExA(0, SRVC_WINDOW_CLASS, nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0,
                                  nullptr, nullptr, owner, nullptr);
    holder.window = window;
    holder.thread = GetCurrentThreadId();
    if (hook != nullptr) {
        UnhookWindowsHookEx(hook);
    }
    if (window == nullptr) {
        // The class stays registered exactly while service windows exist.
        LowerWindowClassCount(owner);
        return nullptr;
    }
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(&holder));
    holder.counted.store(true, std::memory_order_release);
    return window;
}

void SrvcDestroyServiceWindow(SrvcWindow& holder, HMODULE owner) {
    HWND window = holder.window;
    if (window == nullptr) {
        return;
    }
    bool destroyed = DestroyUnlinked(window);
    // A window that ended with its thread (the last shut-down made after the main thread had
    // gone) no longer exists either; one that is another thread's lives on and stays counted.
    // Handles are not reused at once, so IsWindow does not mistake a newer window for it.
    if ((destroyed || !IsWindow(window)) &&
        holder.counted.exchange(false, std::memory_order_acq_rel)) {
        LowerWindowClassCount(owner);
    }
}

namespace {

// The destruction handed to a window's own thread: (the window, the owner to count it off
// for, or null when it is counted off already). Its holder may hold a newer window by now,
// so only the window itself is looked at.
void SRVC_CALL SrvcDestroyHandedOver(UINT_PTR handle, UINT_PTR countFor) {
    HWND window = reinterpret_cast<HWND>(handle);
    DestroyUnlinked(window);
    if (countFor != 0 && !IsWindow(window)) {
        LowerWindowClassCount(reinterpret_cast<HMODULE>(countFor));
    }
}

}  // namespace

void SrvcDestroyServiceWindowElsewhere(SrvcWindow& holder, HMODULE owner) {
    HWND window = holder.window;
    if (window == nullptr) {
        return;
    }
    const bool counted = holder.counted.exchange(false, std::memory_order_acq_rel);
    if (SrvcPostCall(window, SrvcDestroyHandedOver, reinterpret_cast<UINT_PTR>(window),
                     counted ? reinterpret_cast<UINT_PTR>(owner) : 0) == SRVC_OK) {
        return;  // the call owns the window's end now
    }
    if (counted && !IsWindow(window)) {
        LowerWindowClassCount(owner);
    } else if (counted) {
        holder.counted.store(true, std::memory_order_release);  // a full queue: left as it is
    }
}

bool SrvcSetWindowHandler(SrvcWindow& holder, SrvcMessageHandler handler) {
    SrvcMessageHandler none = nullptr;
    return holder.handler.compare_exchange_strong(none, handler, std::memory_order_acq_rel);
}

LRESULT CALLBACK SrvcWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        return 0;
    }
    if (message == SRVC_MSG_CALL && wParam == SRVC_SENT_MESSAGE) {
        auto* sent = reinterpret_cast<SrvcSentMessage*>(lParam);
        if (sent == nullptr) {
            return 0;
        }
        // Read before the mark: once marked, the sender may return (a handler may reply
        // early), and its record with it.
        const SrvcSentMessage carried = *sent;
        sent->delivered = true;
        return SrvcWindowProc(window, carried.message, carried.wParam, carried.lParam);
    }
    if (message == SRVC_MSG_CALL) {
        // The record was handed over by the post that queued it; it is run and freed here,
        // linked holder or not.
        SrvcRunCall(reinterpret_cast<SrvcCall*>(lParam));
        return 0;
    }
    auto* holder = reinterpret_cast<SrvcWindow*>(GetWindowLongPtrA(window, 0));
    if (holder != nullptr) {
        SrvcMessageHandler handler = holder->handler.load(std::memory_order_acquire);
        if (handler != nullptr) {
            LRESULT result = handler(window, message, wParam, lParam);
            if (result != 0) {
                return result;
            }
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
