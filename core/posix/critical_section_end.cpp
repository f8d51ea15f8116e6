// The ELF side of SrvcEndCriticalSection (core/critical_section.h): the library's destructor
// runs at an unload and at the end of the process alike, and at the end of the process other
// threads may still take the library's locks, so a lock is never destroyed. A POSIX mutex
// holds nothing beyond its own storage, so an unload leaves nothing behind either.
#include "core/critical_section.h"

void SrvcEndCriticalSection(CRITICAL_SECTION*) {}
