#include "vkbcore.h"

// The ordinal table through which the platform's GetProcAddress reaches an export by
// number. Built from the export table, ended by ordinal 0.
extern "C" __attribute__((visibility("default"))) const VKB_ORDINAL_EXPORT VkbOrdinalExports[] = {
#define SRVC_EXPORT(ordinal, name, convention, arguments, subsystem) \
    {ordinal, reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&name))},
#include "core/export_table.h"
#undef SRVC_EXPORT
    {0, nullptr},
};
