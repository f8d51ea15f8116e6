// The library's export table: every export's ordinal, name, calling convention, argument
// count and subsystem, in ordinal order. This is the one place that names the exports: the
// build derives the linker's version script and the Windows module-definition file from these
// rows (cmake/exports.cmake), core/posix/ordinal_exports.cpp the ordinal table, and the tests
// the addresses they compare with the committed list.
//
// Row form: SRVC_EXPORT(ordinal, Name, convention, argumentCount, subsystem)
//   convention: stdcall (the export removes its arguments) or cdecl (the caller does);
//   argumentCount: -1 for "any number".
// An alias row, SRVC_EXPORT_ALIAS(ordinal, Name, convention, argumentCount, subsystem, Target),
// is a second name and ordinal of the entry point of Target, exported by an earlier row with
// the same convention and argument count: the Windows build writes Name as an alias of
// Target's code (cmake/exports.cmake), the code gives Name as an alias of Target's symbol
// (util/debug_entry_points.cpp). An includer that defines only SRVC_EXPORT gets it as an
// ordinary row.
#ifndef SRVC_EXPORT_ALIAS
#define SRVC_EXPORT_ALIAS(o, n, c, a, s, target) SRVC_EXPORT(o, n, c, a, s)
#define SRVC_EXPORT_ALIAS_AS_ROW
#endif

SRVC_EXPORT(300, AuSrvcStartup, stdcall, 0, core)
SRVC_EXPORT(301, AuSrvcShutdown, stdcall, 0, core)
SRVC_EXPORT(310, AuSrvcMemAlloc, stdcall, 2, util)
SRVC_EXPORT(311, AuSrvcMemFree, stdcall, 1, util)
SRVC_EXPORT(312, AuSrvcMemReAlloc, stdcall, 2, util)
SRVC_EXPORT(321, AuSrvcTimerStart, stdcall, 4, timer)
SRVC_EXPORT(322, AuSrvcTimerStop, stdcall, 1, timer)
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
SRVC_EXPORT(340, AuSrvcCSCreate, stdcall, 1, util)
SRVC_EXPORT(341, AuSrvcCSDelete, stdcall, 1, util)
SRVC_EXPORT(342, AuSrvcCSEnter, stdcall, 1, util)
SRVC_EXPORT(343, AuSrvcCSLeave, stdcall, 1, util)
SRVC_EXPORT(350, AuSrvcInitializeProfile, stdcall, 1, core)
SRVC_EXPORT(351, AuSrvcWriteProfileInt, stdcall, 3, profile)
SRVC_EXPORT(352, AuSrvcWriteProfileString, stdcall, 3, profile)
SRVC_EXPORT(353, AuSrvcGetProfileInt, stdcall, 3, profile)
SRVC_EXPORT(354, AuSrvcGetProfileString, stdcall, 5, profile)
SRVC_EXPORT(355, AuSrvcGetProfileIntEx, stdcall, 4, profile)
SRVC_EXPORT(356, AuSrvcGetProfileStringEx, stdcall, 6, profile)
SRVC_EXPORT(360, AuSrvcFindPlugIn, stdcall, 1, plugin)
SRVC_EXPORT(361, AuSrvcFindPlugInClose, stdcall, 1, plugin)
SRVC_EXPORT(362, AuSrvcLoadPlugIn, stdcall, 4, plugin)
SRVC_EXPORT(363, AuSrvcFreePlugIn, stdcall, 1, plugin)
SRVC_EXPORT(364, AuSrvcPrivateIntializeProfile, stdcall, 3, profile)
SRVC_EXPORT(365, AuSrvcGetPrivateProfileInt, stdcall, 4, profile)
SRVC_EXPORT(366, AuSrvcGetPrivateProfileString, stdcall, 6, profile)
SRVC_EXPORT(367, AuSrvcGetPrivateProfileIntCf, stdcall, 5, profile)
SRVC_EXPORT(368, AuSrvcGetPrivateProfileStringCf, stdcall, 7, profile)
SRVC_EXPORT(370, AuSrvcFindPlugInEx, stdcall, 2, plugin)
SRVC_EXPORT(390, AuSrvcAssert, stdcall, 3, util)
SRVC_EXPORT(391, AuSrvcDebugTraceX, cdecl, -1, util)
SRVC_EXPORT(392, AuSrvcDebugSetModuleID, stdcall, 3, util)
SRVC_EXPORT_ALIAS(393, AuSrvcDebugSetModuleName, stdcall, 3, util, AuSrvcAssert)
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
SRVC_EXPORT(430, AuSrvcWritePrivateProfileString, stdcall, 4, profile)
SRVC_EXPORT(431, AuSrvcWritePrivateProfileInt, stdcall, 4, profile)
SRVC_EXPORT(433, AuSrvcGetOsVersion, stdcall, 3, util)
SRVC_EXPORT(434, AuSrvcGetRegValue, stdcall, 6, util)
SRVC_EXPORT(435, AuSrvcGetTickCount, stdcall, 0, util)
SRVC_EXPORT(436, AuSrvcSleep, stdcall, 1, util)
SRVC_EXPORT(440, AuSrvcGetPrivateProfileStruct, stdcall, 5, profile)
SRVC_EXPORT(441, AuSrvcWritePrivateProfileStruct, stdcall, 5, profile)
SRVC_EXPORT(450, AuSrvcRegOpenKey, stdcall, 5, util)
SRVC_EXPORT(451, AuSrvcRegQueryValue, stdcall, 6, util)
SRVC_EXPORT(452, AuSrvcRegCloseKey, stdcall, 1, util)

#ifdef SRVC_EXPORT_ALIAS_AS_ROW
#undef SRVC_EXPORT_ALIAS
#undef SRVC_EXPORT_ALIAS_AS_ROW
#endif
