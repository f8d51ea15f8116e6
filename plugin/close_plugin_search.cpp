// AuSrvcFindPlugInClose: ends the platform's search of a record. The search leaves the
// library's list before the platform is asked to end it, and a closed search leaves -1 in the
// record, so a second close fails without reaching the platform: the old handle may by then
// name another search (the platform reuses handle values), which must not be closed.
#include "plugin/plugin_record.h"
#include "plugin/search_list.h"

INT SRVC_CALL AuSrvcFindPlugInClose(SrvcPlugIn* record) {
    if (record == nullptr) {
        return -1;
    }
    HANDLE search = PlugInSearches.Take(record->findHandle);
    if (search == INVALID_HANDLE_VALUE || !FindClose(search)) {
        return -1;
    }
    record->findHandle = -1;
    return 0;
}
