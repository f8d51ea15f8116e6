// PlugInKinds: the fifteen plug-in kinds and the file extension of each.
#pragma once

#include "vkbcore.h"

// The extension of the kind (three letters, no dot), or null when no kind has that id.
const char* SrvcPlugInExtension(DWORD kind);
