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
SRVC_EXPORT(321, AuSrvcTimerStart, stdcall, 4, timer)
SRVC_EXPORT(322, AuSrvcTimerStop, stdcall, 1, timer)
SRVC_EXPORT(332, AuSrvcYieldToMain, stdcall, 3, core)
SRVC_EXPORT(350, AuSrvcInitializeProfile, stdcall, 1, core)
SRVC_EXPORT(420, AuSrvcMakeAddrByService, stdcall, 4, address)
SRVC_EXPORT(421, AuSrvcChgWordH2N, stdcall, 1, address)
SRVC_EXPORT(422, AuSrvcChgWordN2H, stdcall, 1, address)
SRVC_EXPORT(423, AuSrvcChgDWordH2N, stdcall, 1, address)
SRVC_EXPORT(424, AuSrvcChgDWordN2H, stdcall, 1, address)
SRVC_EXPORT(425, AuSrvcGetAddrID, stdcall, 1, address)
SRVC_EXPORT(426, AuSrvcGetLocalAddress, stdcall, 3, address)
SRVC_EXPORT(427, AuSrvcAuaddrToNsaddr, stdcall, 2, address)
SRVC_EXPORT(428, AuSrvcNsaddrToAuaddr, stdcall, 2, address)
