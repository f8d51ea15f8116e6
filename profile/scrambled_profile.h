// The scrambled profile format: the marker test and the two scrambled readers. All reentrant
// and lock-free: every buffer belongs to one call. The substitutions (SrvcScrambleText,
// SrvcUnscrambleText, SrvcUnscrambleBlock), the tables, the marker texts, the sentinel and
// the name size are those of the published header, so that the library reads exactly what a
// producer built on that header writes.
#pragma once

#include <stdint.h>

#include "vkbplatform.h"
#include "vkbscramble.h"

// 1 when the file holds the marker entry (in "SSDATA", "VERSION" = "0x0200", all three
// stored scrambled), else 0. Decided anew on every call.
int SrvcIsScrambledProfile(LPCSTR file);

// SrvcIsScrambledProfile's answer for the version of the file that a read scope found
// (SrvcProfileReadScope::Version(), 0 when unknown). One version always gets the same
// answer, so it is asked once per version and remembered; 0 asks every time.
int SrvcIsScrambledVersion(LPCSTR file, uint64_t version);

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
