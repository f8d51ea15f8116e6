// SrvcCall: one marshalled call, posted to a service window in SRVC_MSG_CALL and run there by
// SrvcWindowProc.
#pragma once

#include "vkbcore.h"

struct SrvcCall {
    SrvcCallProc function;
    UINT_PTR first;
    UINT_PTR second;
};

// Makes a call record and posts it to the window. SRVC_OK once the post is accepted: the
// record then belongs to the window's procedure. SRVC_FAILED when no record can be had or
// the platform refuses the post (the record is freed here).
SrvcResult SrvcPostCall(HWND target, SrvcCallProc function, UINT_PTR first, UINT_PTR second);

// Runs a call taken from a SRVC_MSG_CALL message and frees it; null does nothing.
void SrvcRunCall(SrvcCall* call);

// Frees a call without running it: a call that can no longer reach its window.
void SrvcDropCall(SrvcCall* call);

// Frees the records the calling thread keeps for later calls; from then on its calls are
// made and freed without the cache. Part of SrvcThreadDetach.
void SrvcEndCallCache();
