// AuSrvcGetLocalAddress: this host's address, as the transport module "vkbxprt" gives it.
#include <string.h>

#include "core/library_state.h"
#include "vkbcore.h"

namespace {

constexpr char SRVC_XPRT_FILE_NAME[] = VKB_MODULE_FILE_NAME("vkbxprt");

// The transport's local-address operation from the module beside this library, or null when
// the path cannot be made, the module does not load or lacks the operation. A module that
// answers is kept loaded for the rest of the process: the operation may be running on any
// thread at any time, so there is no safe moment to free it.
SrvcXprtLocalAddressProc SrvcLoadTransport() {
    char path[MAX_PATH];
    DWORD length =
        ModuleHandle != nullptr ? GetModuleFileNameA(ModuleHandle, path, sizeof(path)) : 0;
    if (length == 0 || length >= sizeof(path)) {
        return nullptr;
    }
    char* separator = strrchr(path, VKB_PATH_SEPARATOR);
    if (separator == nullptr) {
        return nullptr;
    }
    size_t directory = static_cast<size_t>(separator - path) + 1;
    if (directory + sizeof(SRVC_XPRT_FILE_NAME) > sizeof(path)) {
        return nullptr;
    }
    memcpy(path + directory, SRVC_XPRT_FILE_NAME, sizeof(SRVC_XPRT_FILE_NAME));

    HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
        return nullptr;
    }
    FARPROC proc = GetProcAddress(module, MAKEINTRESOURCEA(SRVC_XPRT_LOCAL_ADDRESS_ORDINAL));
    if (proc == nullptr) {
        FreeLibrary(module);
        return nullptr;
    }
    return reinterpret_cast<SrvcXprtLocalAddressProc>(reinterpret_cast<void (*)()>(proc));
}

// Looked for once, on the first call from any thread (the others wait for that first look,
// which does no more than load one module); the answer, found or not, holds from then on.
SrvcXprtLocalAddressProc SrvcTransport() {
    static const SrvcXprtLocalAddressProc transport = SrvcLoadTransport();
    return transport;
}

}  // namespace

// Without a transport the record is left untouched. Otherwise only `protocol` is written
// here; the record and the result are the transport's from the call on.
DWORD SRVC_CALL AuSrvcGetLocalAddress(DWORD protocol, UINT_PTR transportValue, Auaddr* record) {
    if (record == nullptr) {
        return SRVC_FAILED;
    }
    SrvcXprtLocalAddressProc transport = SrvcTransport();
    if (transport == nullptr) {
        return SRVC_FAILED;
    }
    record->protocol = LOWORD(protocol);
    return transport(0, transportValue, record);
}
