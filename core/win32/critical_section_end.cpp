// The platform's side of SrvcEndCriticalSection (core/critical_section.h): a lock is deleted
// when the library is unloaded. At the end of the process the platform has stopped the other
// threads wherever they were, so nothing is freed then (core/process_attach.h).
#include "core/critical_section.h"
#include "core/process_attach.h"

void SrvcEndCriticalSection(CRITICAL_SECTION* section) {
    if (!SrvcProcessEnds()) {
        DeleteCriticalSection(section);
    }
}
