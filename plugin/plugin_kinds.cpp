#include "plugin/plugin_kinds.h"

namespace {

struct SrvcPlugInKind {
    DWORD id;
    // Three letters and the zero; a longer literal does not compile.
    char extension[4];
};

// The rows of SRVC_PLUGIN_KINDS (vkbcore.h), searched from the first; ids are unique.
#define SRVC_PLUGIN_KIND_ROW(id, extension) {id, extension},
constexpr SrvcPlugInKind PlugInKinds[] = {SRVC_PLUGIN_KINDS(SRVC_PLUGIN_KIND_ROW)};
#undef SRVC_PLUGIN_KIND_ROW
static_assert(sizeof(PlugInKinds) / sizeof(PlugInKinds[0]) == 15);

}  // namespace

const char* SrvcPlugInExtension(DWORD kind) {
    for (const SrvcPlugInKind& row : PlugInKinds) {
        if (row.id == kind) {
            return row.extension;
        }
    }
    // SrvcStartPlugInSearch takes null as an unknown kind and fails.
    return nullptr;
}
