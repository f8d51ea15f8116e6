// The internal test program links the library's objects into itself, where no loader calls
// DllMain: it reports the process attach itself, with its own module, as the library's DLL
// has it reported by the loader (on ELF core/posix's constructor does this in any program).
#include "core/process_attach.h"

namespace {

const bool Attached = SrvcEntryPoint(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH, nullptr);

}  // namespace
