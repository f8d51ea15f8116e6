// AuSrvcFindPlugInClose: ends the platform's search of a record. A closed search leaves -1
// in the record, so a second close fails without reaching the platform: the old handle may
// by then name another search (the platform reuses handle values), which must not be closed.
#include "plugin/plugin_record.h"

INT SRVC_CALL AuSrvcFindPlugInClose(SrvcPlugIn* record) {
    if (record == nullptr || record->findHandle == -1) {
        return -1;
    }
    if (!FindClose(SrvcSearchHandle(*record))) {
        return -1;
    }
    record->findHandle = -1;
    return 0;
}
