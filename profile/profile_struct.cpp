// The block read and write (ordinals 440, 441): a block of bytes under a key, in the
// platform's text form. Neither looks at the scrambled form.
#include <string.h>

#include <memory>
#include <new>

#include "profile/profile_helpers.h"
#include "vkbcore.h"

BOOL SRVC_CALL AuSrvcGetPrivateProfileStruct(LPCSTR section, LPCSTR key, void* data, UINT size,
                                             LPCSTR file) {
    if (!SrvcIsGivenText(section) || !SrvcIsGivenText(key) || !SrvcIsGivenText(file)) {
        return FALSE;
    }
    if (size == 0 || data == nullptr) {
        return GetPrivateProfileStructA(section, key, data, size, file);
    }
    // A read that fails leaves the caller's block as it was: the platform may write part of
    // a stored block into the buffer before it finds that the size or the checksum does not
    // match. So the block is read into storage of its own and copied over only when whole.
    std::unique_ptr<BYTE[]> scratch(new (std::nothrow) BYTE[size]);
    if (!scratch) {
        return FALSE;
    }
    if (!GetPrivateProfileStructA(section, key, scratch.get(), size, file)) {
        return FALSE;
    }
    memcpy(data, scratch.get(), size);
    return TRUE;
}

BOOL SRVC_CALL AuSrvcWritePrivateProfileStruct(LPCSTR section, LPCSTR key, const void* data,
                                               UINT size, LPCSTR file) {
    if (!SrvcIsGivenText(section) || !SrvcIsGivenText(key) || !SrvcIsGivenText(file)) {
        return FALSE;
    }
    SrvcClearReadOnly(file);
    // The platform's prototype takes the block as writable; it only reads it.
    return WritePrivateProfileStructA(section, key, const_cast<void*>(data), size, file);
}
