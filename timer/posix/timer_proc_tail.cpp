// SrvcTimerProc for ELF on x86-64 (timer/timer.h): the expiry, then, when it ended the
// library's last hold on itself, a jump to the platform's FreeLibrary, which returns to the
// platform's dispatch that called this procedure, not into the library, which the call may
// have unloaded. A function of the library's own that called FreeLibrary would return into
// its own code afterwards; only a jump leaves nothing of the library on the stack.
#include "timer/timer.h"

#if !defined(__x86_64__)
#error "SrvcTimerProc is written for x86-64 here; another processor needs its own"
#endif

// The timer id is the third argument (rdx) and the expiry's first (rdi). The stack is aligned
// for the call and put back before the jump, so that FreeLibrary finds the platform's return
// address where this procedure found it. The unwinding information lets an exception of the
// callback pass through (a client's own loop may catch it).
asm(R"(
    .text
    .globl SrvcTimerProc
    .hidden SrvcTimerProc
    .type SrvcTimerProc, @function
SrvcTimerProc:
    .cfi_startproc
    subq $8, %rsp
    .cfi_adjust_cfa_offset 8
    movq %rdx, %rdi
    call SrvcTimerExpiry
    addq $8, %rsp
    .cfi_adjust_cfa_offset -8
    testq %rax, %rax
    jnz 1f
    ret
1:
    movq %rax, %rdi
    jmp FreeLibrary@PLT
    .cfi_endproc
    .size SrvcTimerProc, .-SrvcTimerProc
)");
