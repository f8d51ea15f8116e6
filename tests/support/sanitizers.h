// Which sanitizer the test program was built with, for the few tests whose subject a
// sanitizer's own runtime gets in the way of.
#pragma once

// The address sanitizer's allocator keeps its own locks and does not take them across a
// fork: a child forked while another thread of the parent is inside malloc can wait for good
// on the first allocation it makes.
constexpr bool kBuiltWithAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif
