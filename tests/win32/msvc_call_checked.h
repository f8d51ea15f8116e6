/*
 * How msvc_client.c calls an export and sees that the export kept its side of the calling
 * convention. One implementation per architecture (msvc_call_checked_<processor>.c, which
 * msvc_client.sh picks by the build's target), each in the assembly of its processor, since
 * what is checked is what a C compiler would never let a caller see.
 */
#ifndef MSVC_CALL_CHECKED_H
#define MSVC_CALL_CHECKED_H

#include <stdint.h>

#include "vkbcore.h"

/* Passes count arguments to function as this architecture's C convention passes them and
 * calls it. *stackChange is where the stack pointer was after the call against where it was
 * before the arguments were placed (0 when the callee removed its arguments, or when the
 * convention leaves none on the stack for the caller to remove); *registersKept is 1 when every
 * register that the convention says a callee keeps held its value across the call, 0
 * otherwise. Returns the function's 32-bit result. */
uint32_t VkbCallChecked(const void* function, const UINT_PTR* arguments, uint32_t count,
                        int32_t* stackChange, int32_t* registersKept);

/* Functions of no arguments that break the convention, each another way: each changes a
 * register that a callee must keep. VkbCallChecked must see every one, or its checks could
 * not fail. */
typedef void (*VkbBreaker)(void);
extern const VkbBreaker VkbConventionBreakers[];
extern const uint32_t VkbConventionBreakerCount;

/* The *stackChange of a call of count arguments to a function whose caller removes them
 * (cdecl): what the caller still has to take off. */
int32_t VkbCallerRemovedBytes(uint32_t count);

#endif
