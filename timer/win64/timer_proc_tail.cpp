// SrvcTimerProc for 64-bit Windows on x86-64 (timer/timer.h): the expiry, then, when it ended
// the library's last hold on itself, a jump to the platform's FreeLibrary, which returns to
// the platform's dispatch that called this procedure, not into the DLL, which the call may
// have unloaded. A function of the DLL's own that called FreeLibrary would return into its own
// code afterwards; only a jump leaves nothing of the DLL on the stack.
#include "timer/timer.h"

#if !defined(__x86_64__)
#error "SrvcTimerProc is written for x86-64 here; another processor needs its own"
#endif

// The platform's one convention: the timer id is the third argument (r8) and the expiry's
// first (rcx); a caller leaves 32 bytes of home space above its return address and the stack
// 16-byte aligned at the call. The 40 bytes taken here are the expiry's home space and the
// alignment, given back before either way out, so that FreeLibrary finds the platform's return
// address where this procedure found it. The unwinding information (.seh_*) describes the
// frame, so that an exception of the callback passes through (a client's own loop may catch
// it); both ways out are the epilogues that the unwinding expects.
asm(R"(
    .text
    .globl SrvcTimerProc
    .def SrvcTimerProc
    .scl 2
    .type 32
    .endef
    .seh_proc SrvcTimerProc
SrvcTimerProc:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    movq %r8, %rcx
    call SrvcTimerExpiry
    testq %rax, %rax
    jnz 1f
    addq $40, %rsp
    ret
1:
    movq %rax, %rcx
    addq $40, %rsp
    jmp *__imp_FreeLibrary(%rip)
    .seh_endproc
)");
