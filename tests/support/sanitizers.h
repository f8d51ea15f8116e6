// Which sanitizer the test program was built with, for the few tests whose subject a
// sanitizer's own runtime gets in the way of.
#pragma once

// The address and thread sanitizers' allocators keep their own locks and, in this
// toolchain's runtimes, do not take them across a fork: a child forked while another thread
// of the parent is inside malloc can wait for good on the first allocation it makes (seen
// with gdb under both).
constexpr bool kBuiltWithSanitizerAllocator =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif
