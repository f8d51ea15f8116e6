// SrvcTimerProc for 32-bit Windows (timer/timer.h): the expiry, then, when it ended the
// library's last hold on itself, a jump to the platform's FreeLibrary, which returns to the
// platform's dispatch that called this procedure, not into the DLL, which the call may have
// unloaded. A function of the DLL's own that called FreeLibrary would return into its own
// code afterwards; only a jump leaves nothing of the DLL on the stack.
#include "timer/timer.h"

// stdcall, four arguments: [esp] the return address, then window, message, timer id, time.
// The expiry is cdecl with one argument. Before the jump the stack is laid out as FreeLibrary
// (stdcall, one argument) expects it, in the place of the last two arguments: the return
// address, then the module; FreeLibrary's return removes both and leaves the stack where this
// procedure's own would have (four arguments removed).
asm(R"(
    .text
    .globl _SrvcTimerProc@16
    .def _SrvcTimerProc@16
    .scl 2
    .type 32
    .endef
_SrvcTimerProc@16:
    .cfi_startproc
    pushl 12(%esp)
    .cfi_adjust_cfa_offset 4
    call _SrvcTimerExpiry
    addl $4, %esp
    .cfi_adjust_cfa_offset -4
    testl %eax, %eax
    jnz 1f
    ret $16
1:
    movl (%esp), %ecx
    movl %ecx, 12(%esp)
    movl %eax, 16(%esp)
    addl $12, %esp
    jmp *__imp__FreeLibrary@4
    .cfi_endproc
)");
