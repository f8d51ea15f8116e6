// AuSrvcMemAlloc, AuSrvcMemReAlloc, AuSrvcMemFree: zero-filled movable blocks of the global
// heap, held locked while the client uses them. The client holds only the pointer; the
// block's handle is found from it again for every resize and free.
#include "vkbcore.h"

namespace {

constexpr UINT SRVC_BLOCK_FLAGS = GMEM_MOVEABLE | GMEM_ZEROINIT;  // 0x42

}  // namespace

void* SRVC_CALL AuSrvcMemAlloc(DWORD, DWORD size) {
    HGLOBAL block = GlobalAlloc(SRVC_BLOCK_FLAGS, size);
    if (block == nullptr) {
        return nullptr;
    }
    void* pointer = GlobalLock(block);
    if (pointer == nullptr) {
        GlobalFree(block);  // a block the client could never reach nor free
    }
    return pointer;
}

void* SRVC_CALL AuSrvcMemReAlloc(void* pointer, DWORD size) {
    HGLOBAL block = GlobalHandle(pointer);
    if (block == nullptr) {
        return nullptr;
    }
    GlobalUnlock(block);
    HGLOBAL resized = GlobalReAlloc(block, size, GMEM_MOVEABLE);
    if (resized == nullptr) {
        // The old block stays the client's under its old pointer, held locked again.
        GlobalLock(block);
        return nullptr;
    }
    return GlobalLock(resized);
}

SrvcResult SRVC_CALL AuSrvcMemFree(void* pointer) {
    HGLOBAL block = GlobalHandle(pointer);
    if (block == nullptr) {
        return SRVC_FAILED;
    }
    GlobalUnlock(block);
    GlobalFree(block);
    return SRVC_OK;
}
