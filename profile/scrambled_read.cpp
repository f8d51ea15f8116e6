// SrvcGetScrambledInt and SrvcGetScrambledString: reads of the scrambled form, looking up the
// scrambled names and giving back the plain values.
#include <string.h>

#include "profile/scrambled_profile.h"

namespace {

// From this buffer size on, the lookup is made in blocks of the caller's size. Below it a
// value cut to the block could read as the sentinel (a 4-byte block cannot hold "NONE" at
// all, a 5-byte one makes "NONEX" into "NONE"), so the lookup is made in blocks of
// kSmallSizeBlock bytes and its result cut to the caller's size here. That block is at least
// the caller's size plus 2, so a list the block had to cut (its count then block size - 2)
// is never taken for one that fits the caller's buffer.
constexpr DWORD kSentinelSafeSize = 6;
constexpr DWORD kSmallSizeBlock = 8;

// The work of a string read follows what the file holds, not the caller's size: the lookup
// is made in a block of at most this many bytes first, and again in one twice as large
// (never beyond the caller's size) while the value or list fills the block. A block the
// substitution's count cannot cover is a block that cannot be had.
constexpr DWORD kFirstBlockSize = 4096;
constexpr DWORD kLargestBlockSize = INT32_MAX;

// Scrambles a name into a zero-filled name buffer; false when it does not fit.
bool ScrambleName(char (&scrambled)[SRVC_SCRAMBLE_NAME_SIZE], LPCSTR name) {
    size_t length = strnlen(name, SRVC_SCRAMBLE_NAME_SIZE);
    if (length >= SRVC_SCRAMBLE_NAME_SIZE) {
        return false;
    }
    SrvcScrambleText(scrambled, name, static_cast<int32_t>(length));
    return true;
}

bool IsSentinel(const char* text) {
    return strcmp(text, SRVC_SCRAMBLE_SENTINEL) == 0;
}

// The default text, cut to size - 1 characters and terminated; its length in the buffer.
DWORD PlaceDefault(LPCSTR defaultText, LPSTR buffer, DWORD size) {
    const char* text = defaultText ? defaultText : "";
    size_t length = strnlen(text, size - 1);
    memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<DWORD>(length);
}

// Decimal, as the stored integer texts are written: white space, one sign, digits, in
// 32-bit arithmetic that wraps.
INT ParseInteger(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text++ == '-';
    }
    uint32_t total = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        total = total * 10u + static_cast<uint32_t>(*text - '0');
    }
    return static_cast<INT>(negative ? 0u - total : total);
}

// Places the unscrambled lookup result of count characters (taken in a block of blockSize
// bytes, blockSize >= size unless the result fitted the block whole) in the caller's buffer
// and counts it as the platform would have with the caller's size: a value cut to size - 1
// characters, a list of names cut inside its last name and ended by two zeros. A result that
// fits is placed with its terminating zero (a list that the lookup already cut, listCut: in a
// block of the caller's size, with both its zeros) and zeros up to the buffer's end, as the
// scrambled format promises its readers; a cut result fills the buffer.
DWORD PlaceFound(const char* plain, DWORD count, DWORD blockSize, bool isList, bool listCut,
                 LPSTR buffer, DWORD size) {
    if (count < size) {
        const size_t placed = static_cast<size_t>(count) + (listCut ? 2 : 1);
        memcpy(buffer, plain, placed);
        memset(buffer + placed, 0, size - placed);
        return count;
    }
    if (!isList || size < 2) {
        memcpy(buffer, plain, size - 1);
        buffer[size - 1] = '\0';
        return blockSize == size ? count : size - 1;
    }
    memcpy(buffer, plain, size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

// The size of the first lookup block for a caller's size.
DWORD FirstBlockSize(DWORD size) {
    return size < kSentinelSafeSize ? kSmallSizeBlock
                                    : (size < kFirstBlockSize ? size : kFirstBlockSize);
}

// Whether a lookup of count characters in a block of blockSize bytes is all there is: the
// platform cuts a value to blockSize - 1 characters and a list to blockSize - 2.
bool LookupIsWhole(DWORD count, DWORD blockSize, DWORD size) {
    return blockSize >= size || count + 2 < blockSize;
}

}  // namespace

INT SrvcGetScrambledInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file) {
    char scrambledSection[SRVC_SCRAMBLE_NAME_SIZE] = {};
    char scrambledKey[SRVC_SCRAMBLE_NAME_SIZE] = {};
    char text[SRVC_SCRAMBLE_NAME_SIZE] = {};
    char plain[SRVC_SCRAMBLE_NAME_SIZE] = {};
    if (section == nullptr || key == nullptr || !ScrambleName(scrambledSection, section) ||
        !ScrambleName(scrambledKey, key)) {
        return defaultValue;
    }
    GetPrivateProfileStringA(scrambledSection, scrambledKey, SRVC_SCRAMBLE_SENTINEL, text,
                             sizeof(text), file);
    if (IsSentinel(text)) {
        return defaultValue;
    }
    SrvcUnscrambleText(plain, text, static_cast<int32_t>(strlen(text)));
    return ParseInteger(plain);
}

DWORD SrvcGetScrambledString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                             DWORD size, LPCSTR file) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    char scrambledSection[SRVC_SCRAMBLE_NAME_SIZE] = {};
    char scrambledKey[SRVC_SCRAMBLE_NAME_SIZE] = {};
    if (section == nullptr || !ScrambleName(scrambledSection, section) ||
        (key != nullptr && !ScrambleName(scrambledKey, key))) {
        return PlaceDefault(defaultText, buffer, size);
    }
    // Both blocks are fixed, so their handles are their addresses; they go back to the heap
    // before the next lookup or the return.
    for (DWORD blockSize = FirstBlockSize(size);;) {
        HGLOBAL lookup = blockSize <= kLargestBlockSize ? GlobalAlloc(GPTR, blockSize) : nullptr;
        if (lookup == nullptr) {
            return PlaceDefault(defaultText, buffer, size);
        }
        HGLOBAL plain = GlobalAlloc(GPTR, blockSize);
        if (plain == nullptr) {
            GlobalFree(lookup);
            return PlaceDefault(defaultText, buffer, size);
        }
        char* found = static_cast<char*>(lookup);
        // A list read into a block of the caller's size may be cut there: then the platform
        // ends it with two zeros, the second in the block's last byte, which it leaves alone
        // for a whole list of size - 2 characters. A mark in that byte tells the two apart.
        const bool mayCutList = key == nullptr && blockSize == size;
        if (mayCutList) {
            found[blockSize - 1] = '\x01';
        }
        DWORD count = GetPrivateProfileStringA(scrambledSection, key ? scrambledKey : nullptr,
                                               SRVC_SCRAMBLE_SENTINEL, found, blockSize, file);
        const bool listCut = mayCutList && count + 2 == blockSize && found[blockSize - 1] == '\0';
        DWORD result = 0;
        bool placed = true;
        if (IsSentinel(found)) {
            result = PlaceDefault(defaultText, buffer, size);
        } else if (LookupIsWhole(count, blockSize, size)) {
            // The block form keeps the zeros between listed names. PlaceFound reads no
            // further than the result's terminating zero (a cut list's second zero), and the
            // rest of the block is zero already, so only that much is converted (never beyond
            // the block).
            const DWORD converted = count < blockSize ? count + 1 : blockSize;
            SrvcUnscrambleBlock(static_cast<char*>(plain), found, static_cast<int32_t>(converted));
            result = PlaceFound(static_cast<char*>(plain), count, blockSize, key == nullptr,
                                listCut, buffer, size);
        } else {
            placed = false;
        }
        GlobalFree(plain);
        GlobalFree(lookup);
        if (placed) {
            return result;
        }
        blockSize = blockSize > size / 2 ? size : blockSize * 2;
    }
}
