// Window classes and windows: registration, creation with the CBT hook and the creation
// messages, destruction, and the window's extra words.
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <utility>

#include "platform/messages/message_queue.h"
#include "platform/messages/thread_state.h"
#include "platform/messages/window_class.h"
#include "platform/messages/window_table.h"

using vkbplatform::AddOwnedWindow;
using vkbplatform::AllocateSlot;
using vkbplatform::CurrentCbtHook;
using vkbplatform::CurrentQueue;
using vkbplatform::DiscardWindow;
using vkbplatform::LiveSlot;
using vkbplatform::MessageQueue;
using vkbplatform::ReleaseSlot;
using vkbplatform::RemoveOwnedWindow;
using vkbplatform::WindowClass;
using vkbplatform::WindowSlot;
using vkbplatform::WindowsMutex;
using vkbplatform::WindowsOfThread;

namespace {

using ClassKey = std::pair<std::string, HINSTANCE>;
using ClassTable = std::map<ClassKey, std::unique_ptr<WindowClass>>;

// Under WindowsMutex().
ClassTable& Classes() {
    static auto* classes = new ClassTable;
    return *classes;
}

ClassKey KeyOf(LPCSTR name, HINSTANCE instance) {
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return {folded, instance};
}

// Under WindowsMutex(): the entry of the class of that name and instance, or the table's end
// when there is none (or no memory for the folded name).
ClassTable::iterator FindClass(LPCSTR name, HINSTANCE instance) {
    try {
        return Classes().find(KeyOf(name, instance));
    } catch (const std::bad_alloc&) {
        return Classes().end();
    }
}

bool ValidClassName(LPCSTR name) {
    return name != nullptr && !IS_INTRESOURCE(name) && name[0];
}

// The window's slot if the calling thread owns it.
WindowSlot* OwnSlot(HWND window) {
    WindowSlot* slot = LiveSlot(window);
    if (slot == nullptr ||
        slot->ownerThread.load(std::memory_order_relaxed) != GetCurrentThreadId()) {
        return nullptr;
    }
    return slot;
}

// Takes the window out of the table: from here on its handle is invalid and posts to it
// fail. The handle word is cleared under the owner queue's mutex, which is what senders
// check it under; posts in progress, which check it without a lock after taking their
// ticket, are waited for, so that every message that got in is in the queue when this
// returns. On the owner thread only.
void Unlist(WindowSlot* slot) {
    MessageQueue* queue = slot->queue.load(std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> hold(WindowsMutex());
        {
            std::lock_guard<std::mutex> holdQueue(queue->inbox.mutex);
            slot->handle.store(0, std::memory_order_seq_cst);
        }
        WindowClass* windowClass = slot->windowClass.load(std::memory_order_relaxed);
        windowClass->windows -= 1;
        ReleaseSlot(slot);
    }
    queue->inbox.WaitForPostsInProgress();
}

// A new window of the class, owned by the calling thread, in a slot of its own and published
// there; null when the class is unknown or the table or memory is exhausted. Its class
// counts it from here on, and *proc is its window procedure.
HWND ListWindow(LPCSTR className, HINSTANCE instance, MessageQueue* queue, WNDPROC* proc) {
    std::lock_guard<std::mutex> hold(WindowsMutex());
    auto found = FindClass(className, instance);
    uintptr_t handle = 0;
    WindowSlot* slot = found == Classes().end() ? nullptr : AllocateSlot(&handle);
    if (slot == nullptr) {
        return nullptr;
    }
    WindowClass* windowClass = found->second.get();
    windowClass->windows += 1;
    *proc = windowClass->proc;
    slot->ownerThread.store(GetCurrentThreadId(), std::memory_order_relaxed);
    slot->queue.store(queue, std::memory_order_relaxed);
    slot->proc.store(*proc, std::memory_order_relaxed);
    slot->windowClass.store(windowClass, std::memory_order_relaxed);
    slot->extraBytes.store(windowClass->extraBytes, std::memory_order_relaxed);
    for (auto& word : slot->extra) {
        word.store(0, std::memory_order_relaxed);
    }
    slot->destroying = false;
    slot->handle.store(handle, std::memory_order_release);
    return reinterpret_cast<HWND>(handle);
}

// The answers of the thread's CBT hook and of WM_NCCREATE to a new window: false when either
// refuses it, or the window is gone meanwhile.
bool CreationAccepted(HWND window, WNDPROC proc, CREATESTRUCTA* create) {
    if (HOOKPROC hook = CurrentCbtHook()) {
        CBT_CREATEWNDA notification = {create, nullptr};
        if (hook(HCBT_CREATEWND, reinterpret_cast<WPARAM>(window),
                 reinterpret_cast<LPARAM>(&notification)) != 0) {
            return false;
        }
    }
    return IsWindow(window) && proc(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(create)) != 0;
}

int WordIndex(WindowSlot* slot, int index) {
    int extra = slot->extraBytes.load(std::memory_order_relaxed);
    if (index < 0 || index % static_cast<int>(sizeof(LONG_PTR)) != 0 ||
        index + static_cast<int>(sizeof(LONG_PTR)) > extra) {
        return -1;
    }
    return index / static_cast<int>(sizeof(LONG_PTR));
}

}  // namespace

namespace vkbplatform {

void DiscardWindow(HWND window) {
    WindowSlot* slot = OwnSlot(window);
    if (slot != nullptr) {
        Unlist(slot);
    }
}

}  // namespace vkbplatform

extern "C" {

WORD WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
    static WORD nextAtom = 0xC000;  // under WindowsMutex()
    if (windowClass == nullptr || !ValidClassName(windowClass->lpszClassName) ||
        windowClass->lpfnWndProc == nullptr || windowClass->cbWndExtra < 0 ||
        windowClass->cbWndExtra > VKB_MAX_WINDOW_EXTRA) {
        return 0;
    }
    try {
        auto entry = std::make_unique<WindowClass>();
        entry->name = windowClass->lpszClassName;
        entry->instance = windowClass->hInstance;
        entry->proc = windowClass->lpfnWndProc;
        entry->extraBytes = windowClass->cbWndExtra;
        std::lock_guard<std::mutex> hold(WindowsMutex());
        if (!Classes()
                 .emplace(KeyOf(windowClass->lpszClassName, windowClass->hInstance),
                          std::move(entry))
                 .second) {
            return 0;
        }
        nextAtom = nextAtom == 0xFFFF ? 0xC000 : static_cast<WORD>(nextAtom + 1);
        return nextAtom;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    if (!ValidClassName(className)) {
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(WindowsMutex());
    auto found = FindClass(className, instance);
    if (found == Classes().end() || found->second->windows > 0) {
        return FALSE;
    }
    Classes().erase(found);
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID parameter) {
    if (!ValidClassName(className) || parent != nullptr) {
        return nullptr;
    }
    MessageQueue* queue = CurrentQueue();
    WNDPROC proc = nullptr;
    HWND window = queue == nullptr ? nullptr : ListWindow(className, instance, queue, &proc);
    if (window == nullptr) {
        return nullptr;
    }
    CREATESTRUCTA create = {
        parameter,  instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    // Refused before WM_CREATE, the window has been told nothing that WM_DESTROY would undo:
    // it goes without a message.
    if (!AddOwnedWindow(window) || !CreationAccepted(window, proc, &create)) {
        RemoveOwnedWindow(window);
        DiscardWindow(window);
        return nullptr;
    }
    if (IsWindow(window) && proc(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    return IsWindow(window) ? window : nullptr;
}

BOOL WINAPI DestroyWindow(HWND window) {
    WindowSlot* slot = OwnSlot(window);
    if (slot == nullptr || slot->destroying) {
        return FALSE;
    }
    slot->destroying = true;
    WNDPROC proc = slot->proc.load(std::memory_order_relaxed);
    proc(window, WM_DESTROY, 0, 0);
    proc(window, WM_NCDESTROY, 0, 0);
    RemoveOwnedWindow(window);
    Unlist(slot);
    return TRUE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* info) {
    if (!ValidClassName(className) || info == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(WindowsMutex());
    auto found = FindClass(className, instance);
    if (found == Classes().end()) {
        return FALSE;
    }
    *info = WNDCLASSA{};
    info->lpfnWndProc = found->second->proc;
    info->cbWndExtra = found->second->extraBytes;
    info->hInstance = found->second->instance;
    info->lpszClassName = className;
    return TRUE;
}

BOOL WINAPI EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
    if (proc == nullptr) {
        return FALSE;
    }
    std::vector<HWND> windows;
    try {
        std::lock_guard<std::mutex> hold(WindowsMutex());
        windows = WindowsOfThread(threadId);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    for (HWND window : windows) {
        if (IsWindow(window) && !proc(window, lParam)) {
            break;
        }
    }
    return !windows.empty();
}

BOOL WINAPI IsWindow(HWND window) {
    return LiveSlot(window) != nullptr;
}

DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId) {
    WindowSlot* slot = LiveSlot(window);
    DWORD owner = slot == nullptr ? 0 : slot->ownerThread.load(std::memory_order_relaxed);
    if (owner == 0 || LiveSlot(window) != slot) {
        return 0;
    }
    if (processId != nullptr) {
        *processId = static_cast<DWORD>(getpid());
    }
    return owner;
}

int WINAPI GetClassNameA(HWND window, LPSTR className, int size) {
    if (className == nullptr || size <= 0) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(WindowsMutex());
    WindowSlot* slot = LiveSlot(window);
    if (slot == nullptr) {
        className[0] = '\0';
        return 0;
    }
    const std::string& name = slot->windowClass.load(std::memory_order_relaxed)->name;
    size_t length = std::min(name.size(), static_cast<size_t>(size) - 1);
    memcpy(className, name.data(), length);
    className[length] = '\0';
    return static_cast<int>(length);
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index) {
    WindowSlot* slot = LiveSlot(window);
    int word = slot == nullptr ? -1 : WordIndex(slot, index);
    if (word < 0) {
        return 0;
    }
    LONG_PTR value = slot->extra[word].load(std::memory_order_acquire);
    return LiveSlot(window) == slot ? value : 0;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    WindowSlot* slot = LiveSlot(window);
    int word = slot == nullptr ? -1 : WordIndex(slot, index);
    if (word < 0) {
        return 0;
    }
    return slot->extra[word].exchange(value, std::memory_order_acq_rel);
}

LRESULT WINAPI DefWindowProcA(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_NCCREATE ? TRUE : 0;
}

}  // extern "C"
