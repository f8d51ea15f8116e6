// Service windows: hidden top-level windows of the class VKB_AVSERVICE through which all
// cross-thread work reaches a thread. Each is made and destroyed on the thread whose messages
// it receives; that thread must dispatch its messages.
#pragma once

#include <atomic>

#include "vkbcore.h"

// The holder of one service window. MainWindow is a static holder; a worker's holder is made
// and freed by the worker thread. While the window is linked, its extra word holds the
// holder's address. The handler is set at most once, by another thread than the window's, so
// it is atomic.
struct SrvcWindow {
    HWND window = nullptr;
    DWORD thread = 0;  // the thread that made the window, which owns it
    std::atomic<SrvcMessageHandler> handler{nullptr};
    // True from a successful creation until the destruction that finds the window gone has
    // lowered WindowClassCount for it, so that no window is counted off twice.
    std::atomic<bool> counted{false};

    SrvcWindow() = default;
    SrvcWindow(const SrvcWindow&) = delete;
    SrvcWindow& operator=(const SrvcWindow&) = delete;
};

// Makes the holder's window on the calling thread; the window handle, or null on failure
// (the holder's window field then holds null too).
HWND SrvcCreateServiceWindow(SrvcWindow& holder, HMODULE owner);

// Unlinks the holder and destroys its window; on the window's own thread. Calls still queued
// for the window are freed without being run. WindowClassCount is lowered once the window no
// longer exists, whether destroyed now or gone already with its thread, and never twice for
// one window; a window that lives on (the call was made on another thread) stays counted.
// The holder keeps the old handle.
void SrvcDestroyServiceWindow(SrvcWindow& holder, HMODULE owner);

// The same from another thread than the window's, which the platform does not let destroy
// it: the window is handed to a call posted to it, which destroys it (and counts it off) on
// its own thread at that thread's next dispatch, after the calls queued ahead of it; the
// holder may take a new window meanwhile. A window gone with its thread is counted off at
// once. Only a post that a full queue refuses leaves the window as it is, counted.
void SrvcDestroyServiceWindowElsewhere(SrvcWindow& holder, HMODULE owner);

// True if the handler was set; false if the holder had one already (the first one stays).
bool SrvcSetWindowHandler(SrvcWindow& holder, SrvcMessageHandler handler);

// A message that AuSrvcSendMessage delivers travels in SRVC_MSG_CALL with wParam
// SRVC_SENT_MESSAGE and lParam this record, which stays the sender's (it waits for the send
// to return): the window procedure marks it delivered and then handles the message it carries
// as it would have been handled sent itself. So the sender learns whether the message reached
// the window at all, which the send's result cannot tell (0 is a handler's answer too, and
// the platform's for a window that went away before it took the message). Calls are posted
// with wParam 0.
constexpr WPARAM SRVC_SENT_MESSAGE = 1;
struct SrvcSentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool delivered;
};

LRESULT CALLBACK SrvcWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
