// The scrambled profile format: the marker test, the two scrambled readers and the byte
// substitutions behind them. All reentrant and lock-free: every buffer belongs to one call,
// and the tables (include/vkbscramble.h) are constant.
#pragma once

#include <stdint.h>

#include "vkbplatform.h"

// The default text of every lookup of the scrambled form, passed and compared in plain form.
constexpr char SRVC_SCRAMBLE_SENTINEL[] = "NONE";

// Names and stored integer texts of the scrambled form live in buffers of this size.
constexpr DWORD SRVC_SCRAMBLE_NAME_SIZE = 256;

// 1 when the file holds the marker entry (in "SSDATA", "VERSION" = "0x0200", all three
// stored scrambled), else 0. Decided anew on every call.
int SrvcIsScrambledProfile(LPCSTR file);

// The integer stored scrambled under section/key, or the default when it is absent (a raw
// stored "NONE" counts as absent), when section or key is null, or when a name has 256
// bytes or more.
INT SrvcGetScrambledInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file);

// The plain text stored scrambled under section/key (a null key: the section's key names as
// a list) placed in the buffer and counted as the platform's read places and counts it; the
// default text (null: empty) when absent, when section is null or a name has 256 bytes or
// more, or when the work blocks cannot be had. A null buffer or a size of 0: 0, nothing
// written.
DWORD SrvcGetScrambledString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                             DWORD size, LPCSTR file);

// The substitutions. Each zero-fills the first count bytes of destination (nothing at all
// for a count of 0 or less), then, unless source is null, converts source byte by byte: the
// two text forms stop after converting a zero and write no terminator when count bytes hold
// none; the block form converts all count bytes. destination and source never overlap.
// Each returns destination.
char* SrvcScrambleText(char* destination, const char* source, int32_t count);
char* SrvcUnscrambleText(char* destination, const char* source, int32_t count);
char* SrvcUnscrambleBlock(char* destination, const char* source, int32_t count);
