/*
 * Maps a plug-in kind's id to its file extension by a linear search of a constant table.
 */
#include "plugin/plugin_kinds.h"

namespace {

struct SrvcPlugInKind {
    DWORD id;
    // Three letters and the zero; a longer literal does not compile.
    char extension[4];
};

// Searched from the first row; ids are unique.
constexpr SrvcPlugInKind PlugInKinds[] = {
    {SRVC_PLUGIN_DEV, "dev"}, {SRVC_PLUGIN_STS, "sts"}, {SRVC_PLUGIN_JOB, "job"},
    {SRVC_PLUGIN_IFO, "ifo"}, {SRVC_PLUGIN_NET, "net"}, {SRVC_PLUGIN_EXT, "ext"},
    {SRVC_PLUGIN_NCH, "nch"}, {SRVC_PLUGIN_OIM, "oim"}, {SRVC_PLUGIN_NDH, "ndh"},
    {SRVC_PLUGIN_WDP, "wdp"}, {SRVC_PLUGIN_WNP, "wnp"}, {SRVC_PLUGIN_DIF, "dif"},
    {SRVC_PLUGIN_FSC, "fsc"}, {SRVC_PLUGIN_DFP, "dfp"}, {SRVC_PLUGIN_VDP, "vdp"},
};
// A row added or removed must be matched here.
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
