/*
 * VkbCallChecked for i686 (msvc_call_checked.h): the arguments are pushed, the first last.
 * stdcall removes them, cdecl leaves 4 bytes each to the caller; either keeps EBX, ESI, EDI
 * and EBP. The callee-kept registers hold marks across the call; the helper's own state is
 * in its frame, which EBP (kept, or the helper could not return) reaches.
 */
#include "msvc_call_checked.h"

int32_t VkbCallerRemovedBytes(uint32_t count) {
    return -(int32_t)(4 * count);
}

/* Frame: 8(%ebp) function, 12 arguments, 16 count, 20 stackChange, 24 registersKept;
 * -16(%ebp) the stack pointer before the arguments were pushed. */
__asm__(
    ".text\n"
    ".globl _VkbCallChecked\n"
    "_VkbCallChecked:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    subl $4, %esp\n"
    "    movl %esp, -16(%ebp)\n"
    "    movl 12(%ebp), %esi\n"
    "    movl 16(%ebp), %ecx\n"
    "1:  testl %ecx, %ecx\n"
    "    jz 2f\n"
    "    decl %ecx\n"
    "    pushl (%esi,%ecx,4)\n"
    "    jmp 1b\n"
    "2:  movl 8(%ebp), %eax\n"
    "    movl $0x5ba5eb01, %ebx\n"
    "    movl $0x5ba5e502, %esi\n"
    "    movl $0x5ba5ed03, %edi\n"
    "    call *%eax\n"
    "    movl %esp, %ecx\n"
    "    subl -16(%ebp), %ecx\n"
    "    movl 20(%ebp), %edx\n"
    "    movl %ecx, (%edx)\n"
    "    xorl %ecx, %ecx\n"
    "    cmpl $0x5ba5eb01, %ebx\n"
    "    jne 3f\n"
    "    cmpl $0x5ba5e502, %esi\n"
    "    jne 3f\n"
    "    cmpl $0x5ba5ed03, %edi\n"
    "    jne 3f\n"
    "    incl %ecx\n"
    "3:  movl 24(%ebp), %edx\n"
    "    movl %ecx, (%edx)\n"
    "    leal -12(%ebp), %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    ret\n");

/* The one breaker here: no vector register is kept on i686. */
void VkbBreaksGeneralRegisters(void);
__asm__(
    ".text\n"
    ".globl _VkbBreaksGeneralRegisters\n"
    "_VkbBreaksGeneralRegisters:\n"
    "    xorl %ebx, %ebx\n"
    "    xorl %esi, %esi\n"
    "    ret\n");

const VkbBreaker VkbConventionBreakers[] = {VkbBreaksGeneralRegisters};
const uint32_t VkbConventionBreakerCount = 1;
