// AuSrvcGetAddrID: the family of a record of either form.
#include "address/address_forms.h"

// addr1.family sits at the same offset in both forms, so the record's form need not be
// known; the field is read bytewise, as the caller's memory need have no alignment.
WORD SRVC_CALL AuSrvcGetAddrID(const void* record) {
    constexpr size_t familyOffset = offsetof(Auaddr, addr1) + offsetof(AuaddrPart, family);
    static_assert(familyOffset == offsetof(Nsaddr, addr1) + offsetof(NsaddrFirst, family));
    if (record == nullptr) {
        return 0;
    }
    WORD family;
    memcpy(&family, static_cast<const BYTE*>(record) + familyOffset, sizeof(family));
    return family;
}
