// The library's export table: every export's ordinal, name, calling convention, argument
// count and subsystem, in ordinal order. This is the one place that names the exports: the
// build derives the linker's version script from these rows, core/export_table.cpp the
// ordinal table, and the tests the expected dynamic symbols.
//
// Row form: SRVC_EXPORT(ordinal, Name, convention, argumentCount, subsystem)
//   convention: stdcall (the export removes its arguments) or cdecl (the caller does);
//   argumentCount: -1 for "any number".
// Ordinals 390 and 393 name one and the same entry point.

SRVC_EXPORT(300, AuSrvcStartup, stdcall, 0, core)
SRVC_EXPORT(301, AuSrvcShutdown, stdcall, 0, core)
SRVC_EXPORT(330, AuSrvcThreadCreate, stdcall, 3, core)
SRVC_EXPORT(331, AuSrvcThreadDestroy, stdcall, 1, core)
SRVC_EXPORT(332, AuSrvcYieldToMain, stdcall, 3, core)
SRVC_EXPORT(333, AuSrvcSendMessage, stdcall, 4, context)
SRVC_EXPORT(334, AuSrvcPostMessage, stdcall, 4, context)
SRVC_EXPORT(335, AuSrvcGetContext, stdcall, 1, context)
SRVC_EXPORT(336, AuSrvcBindInstanceToContext, stdcall, 2, context)
SRVC_EXPORT(337, AuSrvcChangeContext, stdcall, 4, context)
SRVC_EXPORT(338, AuSrvcChangeContextByInstance, stdcall, 4, context)
SRVC_EXPORT(339, AuSrvcYield, stdcall, 3, context)
SRVC_EXPORT(350, AuSrvcInitializeProfile, stdcall, 1, core)
