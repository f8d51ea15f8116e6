// Builders and byte views of address records for the address tests.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "vkbcore.h"

template <typename Record>
std::vector<BYTE> BytesOf(const Record& record) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&record);
    return std::vector<BYTE>(bytes, bytes + sizeof(Record));
}

template <typename Record>
Record RecordFrom(const std::vector<BYTE>& bytes) {
    Record record;
    memcpy(&record, bytes.data(), sizeof(record));
    return record;
}

// A record whose every byte differs from its neighbours: byte i is seed + 7 * i.
template <typename Record>
Record Patterned(BYTE seed) {
    std::vector<BYTE> bytes(sizeof(Record));
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<BYTE>(seed + 7 * i);
    }
    return RecordFrom<Record>(bytes);
}

template <typename Record>
Record Filled(BYTE value) {
    Record record;
    memset(&record, value, sizeof(record));
    return record;
}

// Writes a name and its NUL into a name field, leaving whatever followed in the field; the
// name must fit.
template <size_t Size>
void PutName(CHAR (&field)[Size], const std::string& name) {
    if (name.size() >= Size) {
        ADD_FAILURE() << "test name \"" << name << "\" does not fit a field of " << Size;
        return;
    }
    memcpy(field, name.c_str(), name.size() + 1);
}

inline void PutWord(std::vector<BYTE>& bytes, size_t offset, WORD littleEndian) {
    bytes[offset] = static_cast<BYTE>(littleEndian & 0xFF);
    bytes[offset + 1] = static_cast<BYTE>(littleEndian >> 8);
}

// Records compare as hex texts, so a failure shows the bytes that differ.
inline std::string Hex(const std::vector<BYTE>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (BYTE value : bytes) {
        text += digits[value >> 4];
        text += digits[value & 15];
        text += ' ';
    }
    return text;
}
