// AuSrvcSendMessage and AuSrvcPostMessage: an ordinary window message to the service window
// of a context. What the window answers is not passed back.
#include "context/context_window.h"
#include "core/service_window.h"

namespace {

// The window to deliver to, or null. SRVC_MSG_CALL is the library's own: the window
// procedure would take its lParam for a call record, run it and free it, so a client's is
// never delivered.
HWND SrvcMessageTarget(DWORD context, UINT message) {
    return message == SRVC_MSG_CALL ? nullptr : SrvcContextWindow(context);
}

}  // namespace

// To another thread's context this waits until that thread has processed the message; to
// the caller's own context the window procedure runs inside the call. SRVC_OK once the
// window's procedure took the message (core/service_window.h): a window destroyed meanwhile
// (its worker ended) fails, as the post does.
SrvcResult SRVC_CALL AuSrvcSendMessage(DWORD context, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = SrvcMessageTarget(context, message);
    if (window == nullptr) {
        return SRVC_FAILED;
    }
    SrvcSentMessage sent{message, wParam, lParam, false};
    SendMessageA(window, SRVC_MSG_CALL, SRVC_SENT_MESSAGE, reinterpret_cast<LPARAM>(&sent));
    return sent.delivered ? SRVC_OK : SRVC_FAILED;
}

// Never waits for the target. SRVC_OK means the message is queued for the window: a post
// that the platform refuses (a full queue, a window destroyed since the lookup) is lost, and
// reported so, as the call-moving exports report theirs.
SrvcResult SRVC_CALL AuSrvcPostMessage(DWORD context, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = SrvcMessageTarget(context, message);
    if (window == nullptr) {
        return SRVC_FAILED;
    }
    return PostMessageA(window, message, wParam, lParam) ? SRVC_OK : SRVC_FAILED;
}
