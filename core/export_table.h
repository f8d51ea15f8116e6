// The library's export table: every export's ordinal, name, calling convention, argument
// count and subsystem, in ordinal order. This is the one place that names the exports: the
// build derives the linker's version script from these rows, core/export_table.cpp the
// ordinal table, and the tests the expected dynamic symbols.
//
// Row form: SRVC_EXPORT(ordinal, Name, convention, argumentCount, subsystem)
//   convention: stdcall (the export removes its arguments) or cdecl (the caller does);
//   argumentCount: -1 for "any number".
// Ordinals 390 and 393 name one and the same entry point.

SRVC_EXPORT(350, AuSrvcInitializeProfile, stdcall, 1, core)
SRVC_EXPORT(351, AuSrvcWriteProfileInt, stdcall, 3, profile)
SRVC_EXPORT(352, AuSrvcWriteProfileString, stdcall, 3, profile)
SRVC_EXPORT(353, AuSrvcGetProfileInt, stdcall, 3, profile)
SRVC_EXPORT(354, AuSrvcGetProfileString, stdcall, 5, profile)
SRVC_EXPORT(355, AuSrvcGetProfileIntEx, stdcall, 4, profile)
SRVC_EXPORT(356, AuSrvcGetProfileStringEx, stdcall, 6, profile)
SRVC_EXPORT(364, AuSrvcPrivateIntializeProfile, stdcall, 3, profile)
SRVC_EXPORT(365, AuSrvcGetPrivateProfileInt, stdcall, 4, profile)
SRVC_EXPORT(366, AuSrvcGetPrivateProfileString, stdcall, 6, profile)
SRVC_EXPORT(367, AuSrvcGetPrivateProfileIntCf, stdcall, 5, profile)
SRVC_EXPORT(368, AuSrvcGetPrivateProfileStringCf, stdcall, 7, profile)
SRVC_EXPORT(430, AuSrvcWritePrivateProfileString, stdcall, 4, profile)
SRVC_EXPORT(431, AuSrvcWritePrivateProfileInt, stdcall, 4, profile)
SRVC_EXPORT(440, AuSrvcGetPrivateProfileStruct, stdcall, 5, profile)
SRVC_EXPORT(441, AuSrvcWritePrivateProfileStruct, stdcall, 5, profile)
