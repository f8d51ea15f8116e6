/*
 * VkbCallChecked for x86-64 (msvc_call_checked.h), as Microsoft's convention calls: the
 * first four arguments in RCX, RDX, R8 and R9, the rest on the stack above 32 bytes of home
 * space that the caller reserves, the stack 16-byte aligned at the call; the callee removes
 * nothing and keeps RBX, RBP, RDI, RSI, RSP and R12 to R15 (System V's convention, which a
 * library built for the wrong ABI would follow, does not keep RDI and RSI). The callee-kept
 * registers hold marks across the call; the helper's own state is in its frame, which RBP
 * (kept, or the helper could not return) reaches.
 */
#include "msvc_call_checked.h"

int32_t VkbCallerRemovedBytes(uint32_t count) {
    (void)count;
    return 0;
}

/* Frame: 16(%rbp) to 40 the home space of the four register arguments (function, arguments,
 * count, stackChange), 48(%rbp) registersKept; -8 to -56 the caller's kept registers;
 * -64(%rbp) the stack pointer at the call. Marks: one 64-bit value a register. */
__asm__(
    ".text\n"
    ".globl VkbCallChecked\n"
    "VkbCallChecked:\n"
    "    pushq %rbp\n"
    "    movq %rsp, %rbp\n"
    "    pushq %rbx\n"
    "    pushq %rsi\n"
    "    pushq %rdi\n"
    "    pushq %r12\n"
    "    pushq %r13\n"
    "    pushq %r14\n"
    "    pushq %r15\n"
    "    subq $8, %rsp\n"
    "    movq %rcx, 16(%rbp)\n"
    "    movq %rdx, 24(%rbp)\n"
    "    movq %r8, 32(%rbp)\n"
    "    movq %r9, 40(%rbp)\n"
    /* Room for max(count, 4) arguments, rounded up to 16 bytes. */
    "    movl %r8d, %eax\n"
    "    cmpq $4, %rax\n"
    "    jae 1f\n"
    "    movq $4, %rax\n"
    "1:  shlq $3, %rax\n"
    "    addq $15, %rax\n"
    "    andq $-16, %rax\n"
    "    subq %rax, %rsp\n"
    "    xorq %r10, %r10\n"
    "2:  cmpq %r8, %r10\n"
    "    jae 3f\n"
    "    movq (%rdx,%r10,8), %r11\n"
    "    movq %r11, (%rsp,%r10,8)\n"
    "    incq %r10\n"
    "    jmp 2b\n"
    "3:  movq %rsp, -64(%rbp)\n"
    "    movq 16(%rbp), %rax\n"
    "    movq (%rsp), %rcx\n"
    "    movq 8(%rsp), %rdx\n"
    "    movq 16(%rsp), %r8\n"
    "    movq 24(%rsp), %r9\n"
    "    movabsq $0x5ba5eb015ba5eb01, %rbx\n"
    "    movabsq $0x5ba5e5025ba5e502, %rsi\n"
    "    movabsq $0x5ba5ed035ba5ed03, %rdi\n"
    "    movabsq $0x5ba5e1045ba5e104, %r12\n"
    "    movabsq $0x5ba5e1055ba5e105, %r13\n"
    "    movabsq $0x5ba5e1065ba5e106, %r14\n"
    "    movabsq $0x5ba5e1075ba5e107, %r15\n"
    "    call *%rax\n"
    "    movq %rsp, %rcx\n"
    "    subq -64(%rbp), %rcx\n"
    "    movq 40(%rbp), %rdx\n"
    "    movl %ecx, (%rdx)\n"
    "    xorl %ecx, %ecx\n"
    "    movabsq $0x5ba5eb015ba5eb01, %rdx\n"
    "    cmpq %rdx, %rbx\n"
    "    jne 4f\n"
    "    movabsq $0x5ba5e5025ba5e502, %rdx\n"
    "    cmpq %rdx, %rsi\n"
    "    jne 4f\n"
    "    movabsq $0x5ba5ed035ba5ed03, %rdx\n"
    "    cmpq %rdx, %rdi\n"
    "    jne 4f\n"
    "    movabsq $0x5ba5e1045ba5e104, %rdx\n"
    "    cmpq %rdx, %r12\n"
    "    jne 4f\n"
    "    movabsq $0x5ba5e1055ba5e105, %rdx\n"
    "    cmpq %rdx, %r13\n"
    "    jne 4f\n"
    "    movabsq $0x5ba5e1065ba5e106, %rdx\n"
    "    cmpq %rdx, %r14\n"
    "    jne 4f\n"
    "    movabsq $0x5ba5e1075ba5e107, %rdx\n"
    "    cmpq %rdx, %r15\n"
    "    jne 4f\n"
    "    incl %ecx\n"
    "4:  movq 48(%rbp), %rdx\n"
    "    movl %ecx, (%rdx)\n"
    "    leaq -56(%rbp), %rsp\n"
    "    popq %r15\n"
    "    popq %r14\n"
    "    popq %r13\n"
    "    popq %r12\n"
    "    popq %rdi\n"
    "    popq %rsi\n"
    "    popq %rbx\n"
    "    popq %rbp\n"
    "    ret\n");

__asm__(
    ".text\n"
    ".globl VkbConventionBreaker\n"
    "VkbConventionBreaker:\n"
    "    xorl %esi, %esi\n"
    "    xorl %edi, %edi\n"
    "    ret\n");
