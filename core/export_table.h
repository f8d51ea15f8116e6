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
SRVC_EXPORT(310, AuSrvcMemAlloc, stdcall, 2, util)
SRVC_EXPORT(311, AuSrvcMemFree, stdcall, 1, util)
SRVC_EXPORT(312, AuSrvcMemReAlloc, stdcall, 2, util)
SRVC_EXPORT(332, AuSrvcYieldToMain, stdcall, 3, core)
SRVC_EXPORT(340, AuSrvcCSCreate, stdcall, 1, util)
SRVC_EXPORT(341, AuSrvcCSDelete, stdcall, 1, util)
SRVC_EXPORT(342, AuSrvcCSEnter, stdcall, 1, util)
SRVC_EXPORT(343, AuSrvcCSLeave, stdcall, 1, util)
SRVC_EXPORT(350, AuSrvcInitializeProfile, stdcall, 1, core)
SRVC_EXPORT(360, AuSrvcFindPlugIn, stdcall, 1, plugin)
SRVC_EXPORT(361, AuSrvcFindPlugInClose, stdcall, 1, plugin)
SRVC_EXPORT(362, AuSrvcLoadPlugIn, stdcall, 4, plugin)
SRVC_EXPORT(363, AuSrvcFreePlugIn, stdcall, 1, plugin)
SRVC_EXPORT(370, AuSrvcFindPlugInEx, stdcall, 2, plugin)
SRVC_EXPORT(390, AuSrvcAssert, stdcall, 3, util)
SRVC_EXPORT(391, AuSrvcDebugTraceX, cdecl, -1, util)
SRVC_EXPORT(392, AuSrvcDebugSetModuleID, stdcall, 3, util)
SRVC_EXPORT(393, AuSrvcDebugSetModuleName, stdcall, 3, util)
SRVC_EXPORT(394, AuSrvcGetDebugLevel, stdcall, 0, util)
SRVC_EXPORT(410, AuSrvcIsBadWritePtr, cdecl, 2, util)
SRVC_EXPORT(420, AuSrvcMakeAddrByService, stdcall, 4, address)
SRVC_EXPORT(421, AuSrvcChgWordH2N, stdcall, 1, address)
SRVC_EXPORT(422, AuSrvcChgWordN2H, stdcall, 1, address)
SRVC_EXPORT(423, AuSrvcChgDWordH2N, stdcall, 1, address)
SRVC_EXPORT(424, AuSrvcChgDWordN2H, stdcall, 1, address)
SRVC_EXPORT(425, AuSrvcGetAddrID, stdcall, 1, address)
SRVC_EXPORT(426, AuSrvcGetLocalAddress, stdcall, 3, address)
SRVC_EXPORT(427, AuSrvcAuaddrToNsaddr, stdcall, 2, address)
SRVC_EXPORT(428, AuSrvcNsaddrToAuaddr, stdcall, 2, address)
SRVC_EXPORT(433, AuSrvcGetOsVersion, stdcall, 3, util)
SRVC_EXPORT(434, AuSrvcGetRegValue, stdcall, 6, util)
SRVC_EXPORT(435, AuSrvcGetTickCount, stdcall, 0, util)
SRVC_EXPORT(436, AuSrvcSleep, stdcall, 1, util)
SRVC_EXPORT(450, AuSrvcRegOpenKey, stdcall, 5, util)
SRVC_EXPORT(451, AuSrvcRegQueryValue, stdcall, 6, util)
SRVC_EXPORT(452, AuSrvcRegCloseKey, stdcall, 1, util)
