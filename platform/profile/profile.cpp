// The profile functions: reads served from the parsed-file cache, writes through the atomic
// store. The format and the contracts are in vkbplatform.h. No exception leaves here: a
// failed allocation is a failed call.
#include <string.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/hex_number.h"
#include "platform/profile/profile_cache.h"
#include "platform/profile/profile_store.h"
#include "platform/profile/profile_text.h"
#include "vkbplatform.h"

using vkbplatform::kNotFound;
using vkbplatform::ProfileCache;
using vkbplatform::ProfileText;

namespace {

// Copies what fits and always ends it with a zero, which the returned count leaves out. With size
// 4, "abc" fits and gives 3, and "hello" is cut to "hel" and gives 3 too, so a full buffer doesn't
// tell the two apart. The size must be at least 1, or size - 1 wraps.
DWORD PlaceText(std::string_view text, LPSTR buffer, DWORD size) {
    size_t count = text.size() < size ? text.size() : size - 1;
    memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<DWORD>(count);
}

// A null default counts as empty text. Trailing spaces and tabs are dropped from the view alone,
// so the caller's string stays as it was; leading ones are kept.
DWORD PlaceDefault(LPCSTR defaultText, LPSTR buffer, DWORD size) {
    std::string_view text = defaultText ? defaultText : "";
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return PlaceText(text, buffer, size);
}

// Writes names as a list: each followed by a zero, then one more zero. A list that does not
// fit is cut inside the name that overflows and ended by two zeros, as the platform does.
class NameList {
  public:
    NameList(LPSTR buffer, DWORD size) : buffer_(buffer), size_(size) {}

    void Add(std::string_view name) {
        if (full_) {
            return;
        }
        // With size 8, "ab" leaves used_ at 3. Then "cdef" needs 3 + 4 + 2 = 9, so only "cde" goes
        // in and used_ becomes 6; Finish puts zeros at 6 and 7 and returns 6. Once full_ is set,
        // later names are dropped even if they are short enough to fit.
        if (used_ + name.size() + 2 > size_) {  // the name, its zero and the final zero
            full_ = true;
            // Sizes are unsigned, so size_ >= 2 is tested before the subtraction, which would wrap
            // for a buffer of one byte. An earlier name may also have filled the list up to size_
            // - 1; the room is then 0.
            size_t room = size_ >= 2 && size_ - 2 > used_ ? size_ - 2 - used_ : 0;
            memcpy(buffer_ + used_, name.data(), room < name.size() ? room : name.size());
            used_ = size_ >= 2 ? size_ - 2 : 0;
            return;
        }
        memcpy(buffer_ + used_, name.data(), name.size());
        used_ += name.size();
        buffer_[used_++] = '\0';
    }

    // Call once, after the last Add. The count includes the zero after each name but not the final
    // one: size_ - 2 for a cut list, 0 for an empty one, which still gets its single zero.
    DWORD Finish() {
        if (full_ && size_ >= 2) {
            buffer_[size_ - 2] = '\0';
        }
        buffer_[full_ ? size_ - 1 : used_] = '\0';
        return static_cast<DWORD>(used_);
    }

  private:
    LPSTR buffer_;
    size_t size_;
    size_t used_ = 0;
    bool full_ = false;
};

DWORD ListSections(const ProfileText& profile, LPSTR buffer, DWORD size) {
    NameList list(buffer, size);
    for (size_t index = 0; index < profile.Sections().size(); ++index) {
        if (profile.Sections()[index].first) {
            list.Add(profile.SectionName(index));
        }
    }
    return list.Finish();
}

// The section must be an index that FindSection found, as it is used unchecked. A section's keys
// lie side by side in the profile's one key list, so index counts through that whole list, not
// from the section's start.
DWORD ListKeys(const ProfileText& profile, size_t section, LPSTR buffer, DWORD size) {
    NameList list(buffer, size);
    const vkbplatform::ProfileSection& found = profile.Sections()[section];
    for (size_t index = found.firstKey; index < found.firstKey + found.keyCount; ++index) {
        if (profile.Keys()[index].first) {
            list.Add(profile.KeyName(index));
        }
    }
    return list.Finish();
}

// The value of section/key, or false when the file, the section or the key is missing.
template <typename Use>
bool WithValue(LPCSTR section, LPCSTR key, LPCSTR file, Use&& use) {
    // The value is handed to use inside Read's callback, and the callers copy or convert it there
    // rather than keep the view. When nothing is found use is not called, so whatever result the
    // caller set beforehand stands.
    bool found = false;
    ProfileCache::Instance().Read(file, [&](const ProfileText& profile) {
        const size_t keyIndex = profile.FindValue(section, key);
        if (keyIndex != kNotFound) {
            found = true;
            use(profile.Value(keyIndex));
        }
    });
    return found;
}

// Reading stops at the first character that is not a decimal digit: "12abc" gives 12, "0x10" gives
// 0, and so does text without digits.
INT ParseInteger(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at++] == '-';
    }
    // Unsigned, so that too many digits wrap instead of overflowing a signed number: "4294967297"
    // gives 1. The sign is applied last, also in unsigned arithmetic.
    uint32_t total = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        total = total * 10u + static_cast<uint32_t>(text[at] - '0');
    }
    return static_cast<INT>(negative ? 0u - total : total);
}

// Whether the format gives these back as they were written.
bool WritableNames(LPCSTR section, LPCSTR key, LPCSTR text) {
    auto hasBreak = [](LPCSTR value) {
        return value != nullptr && strpbrk(value, "\r\n") != nullptr;
    };
    // A line break would split the entry over several lines, and a ']' would end the section
    // header early. Null key and text pass, as they ask for a removal, but section goes to strchr
    // and must not be null; both callers test that first.
    if (hasBreak(section) || hasBreak(key) || hasBreak(text) || strchr(section, ']') != nullptr) {
        return false;
    }
    if (key == nullptr) {
        return true;
    }
    // The name is judged without its surrounding blanks, so a blank key is refused. Key "a=b" with
    // value "c" would be stored as a=b=c and read back as key "a".
    std::string_view name = vkbplatform::TrimBlanks(key);
    return !name.empty() && name.find('=') == std::string_view::npos && name[0] != '[' &&
           name[0] != ';';
}

// Null arguments choose the edit: no key removes the section, whatever text holds, and no text
// removes the key. The key must therefore be tested first.
BOOL StoreString(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR file) {
    return vkbplatform::UpdateProfileFile(file, [&](const ProfileText& current, std::string* next) {
        if (key == nullptr) {
            return vkbplatform::WithoutSection(current, section, next);
        }
        if (text == nullptr) {
            return vkbplatform::WithoutKey(current, section, key, next);
        }
        // The qualified name picks the store's editing function; the unqualified WithValue above
        // only reads.
        return vkbplatform::WithValue(current, section, key, text, next);
    });
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Decodes the stored form of a block of size bytes into data; false, with data untouched,
// unless the text is exactly that block and its checksum.
bool DecodeBlock(std::string_view text, BYTE* data, UINT size) {
    // Two digits for each byte and two for the checksum: a block of 4 bytes takes exactly 10
    // characters. A block stored with another size is thus refused.
    if (text.size() != 2 * static_cast<size_t>(size) + 2) {
        return false;
    }
    auto byteAt = [text](size_t index) { return HexNumber<BYTE>(text.substr(2 * index, 2)); };
    unsigned sum = 0;
    for (UINT index = 0; index < size; ++index) {
        std::optional<BYTE> byte = byteAt(index);
        if (!byte) {
            return false;
        }
        sum += *byte;
    }
    std::optional<BYTE> checksum = byteAt(size);
    // The checksum is the low byte of the sum: bytes FF and 02 add up to 0x101, so the stored text
    // is FF0201.
    if (!checksum || *checksum != (sum & 0xFF)) {
        return false;
    }
    // Writing waits for this second pass so that a bad digit or checksum leaves data untouched.
    // The first pass has shown that each pair decodes, so the optional needs no test here.
    for (UINT index = 0; index < size; ++index) {
        data[index] = *byteAt(index);
    }
    return true;
}

std::string EncodeBlock(const BYTE* data, UINT size) {
    std::string text;
    text.reserve(2 * static_cast<size_t>(size) + 2);
    unsigned sum = 0;
    auto append = [&text](unsigned byte) {
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0xF];
    };
    for (UINT index = 0; index < size; ++index) {
        sum += data[index];
        append(data[index]);
    }
    append(sum & 0xFF);
    return text;
}

}  // namespace

extern "C" {

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                                      DWORD size, LPCSTR file) {
    // Both PlaceText and NameList write at least one zero, so they need a buffer of at least one
    // byte.
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    try {
        DWORD placed = 0;
        bool found = false;
        if (section == nullptr || key == nullptr) {
            ProfileCache::Instance().Read(file, [&](const ProfileText& profile) {
                if (section == nullptr) {
                    // A file that was read counts as found even if it has no sections: the caller
                    // gets an empty list, not the default text.
                    found = true;
                    placed = ListSections(profile, buffer, size);
                } else if (size_t index = profile.FindSection(section); index != kNotFound) {
                    found = true;
                    placed = ListKeys(profile, index, buffer, size);
                }
            });
        } else {
            found = WithValue(section, key, file, [&](std::string_view value) {
                placed = PlaceText(value, buffer, size);
            });
        }
        return found ? placed : PlaceDefault(defaultText, buffer, size);
    } catch (...) {
        // The buffer may already be partly filled; the default is written over it from the start,
        // and placing it allocates nothing.
        return PlaceDefault(defaultText, buffer, size);
    }
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file) {
    if (section == nullptr || key == nullptr) {
        return static_cast<UINT>(defaultValue);
    }
    try {
        INT value = defaultValue;
        // The result of WithValue can be ignored because value keeps the default when the key is
        // missing. A key whose text has no number gives 0 instead.
        WithValue(section, key, file, [&](std::string_view text) { value = ParseInteger(text); });
        return static_cast<UINT>(value);
    } catch (...) {
        return static_cast<UINT>(defaultValue);
    }
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR file) {
    if (section == nullptr && key == nullptr && text == nullptr) {
        return TRUE;  // writes are never held back, so there is nothing to flush
    }
    if (section == nullptr || file == nullptr || !WritableNames(section, key, text)) {
        return FALSE;
    }
    try {
        return StoreString(section, key, text, file) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

BOOL WINAPI GetPrivateProfileStructA(LPCSTR section, LPCSTR key, LPVOID data, UINT size,
                                     LPCSTR file) {
    if (section == nullptr || key == nullptr || data == nullptr) {
        return FALSE;
    }
    try {
        bool decoded = false;
        WithValue(section, key, file, [&](std::string_view text) {
            decoded = DecodeBlock(text, static_cast<BYTE*>(data), size);
        });
        return decoded ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

BOOL WINAPI WritePrivateProfileStructA(LPCSTR section, LPCSTR key, LPVOID data, UINT size,
                                       LPCSTR file) {
    // A null key is refused here because StoreString would take it as a request to remove the
    // whole section. The text needs no check, since EncodeBlock produces only hex digits.
    if (section == nullptr || key == nullptr || file == nullptr ||
        !WritableNames(section, key, nullptr)) {
        return FALSE;
    }
    try {
        // Null data removes the key, and size is then ignored.
        if (data == nullptr) {
            return StoreString(section, key, nullptr, file) ? TRUE : FALSE;
        }
        std::string text = EncodeBlock(static_cast<const BYTE*>(data), size);
        return StoreString(section, key, text.c_str(), file) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

}  // extern "C"
