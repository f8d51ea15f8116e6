// HexNumber<T>(digits): the whole of `digits` read as a hexadecimal number: one to
// `mostDigits` digits of either case and nothing else (no sign, prefix or blank), and a value
// that T holds; nullopt otherwise. The digits are read by the standard library's
// std::from_chars, which vkbctl, limited to the public headers, uses directly.
//
// Only the standard library is used: the library and the platform stand-in both include this
// header.
#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

template <class T>
std::optional<T> HexNumber(std::string_view digits, size_t mostDigits = 2 * sizeof(T)) {
    static_assert(std::is_unsigned_v<T>, "a sign is no hex digit");
    if (digits.empty() || digits.size() > mostDigits) {
        return std::nullopt;
    }
    T value = 0;
    const char* end = digits.data() + digits.size();
    auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}
