// AuSrvcFindPlugInClose: ends the platform's search of a record. The record keeps its
// handle, so a second close reaches a search that is no longer open and fails.
#include "plugin/plugin_record.h"

INT SRVC_API AuSrvcFindPlugInClose(SrvcPlugIn* record) {
    if (record == nullptr) {
        return -1;
    }
    return FindClose(SrvcSearchHandle(*record)) ? 0 : -1;
}
