// The block read and write (ordinals 440, 441): a block of bytes under a key, in the
// platform's text form. Neither looks at the scrambled form.
#include "profile/profile_helpers.h"
#include "vkbcore.h"

BOOL SRVC_API AuSrvcGetPrivateProfileStruct(LPCSTR section, LPCSTR key, void* data, UINT size,
                                            LPCSTR file) {
    if (!SrvcIsGivenText(section) || !SrvcIsGivenText(key) || !SrvcIsGivenText(file)) {
        return FALSE;
    }
    return GetPrivateProfileStructA(section, key, data, size, file);
}

BOOL SRVC_API AuSrvcWritePrivateProfileStruct(LPCSTR section, LPCSTR key, const void* data,
                                              UINT size, LPCSTR file) {
    if (!SrvcIsGivenText(section) || !SrvcIsGivenText(key) || !SrvcIsGivenText(file)) {
        return FALSE;
    }
    SrvcClearReadOnly(file);
    // The platform's prototype takes the block as writable; it only reads it.
    return WritePrivateProfileStructA(section, key, const_cast<void*>(data), size, file);
}
