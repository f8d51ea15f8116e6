// The profile reads on fuzzed files, plain and scrambled: every read export, and the lists of
// sections and keys, at buffer sizes 0 to 8 and larger, each buffer exactly as large as the
// size given, and at a value's own length with and without room for its zero. A read places
// at most size - 1 characters and a terminating zero and returns the count placed; a failed
// block read leaves its buffer as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/profile_names.h"
#include "vkbcore.h"
#include "vkbscramble.h"

namespace {

using vkbfuzz::ExactBuffer;

constexpr DWORD kSizes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 300};
constexpr DWORD kListSizes[] = {2, 3, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 300};
constexpr char kFill = '\x5A';

// The scrambled form of a plain text: the marker lines, then every byte substituted.
std::string Scrambled(const std::string& plain) {
    char marker[64];
    std::string stored(marker, SrvcScrambledMarkerText(marker, sizeof(marker), "\r\n"));
    for (char c : plain) {
        stored += static_cast<char>(ScrambleTable.forward[static_cast<unsigned char>(c)]);
    }
    return stored;
}

// Checks one string read made with a buffer of `size` bytes that returned `placed`.
void CheckPlaced(ExactBuffer& buffer, DWORD size, DWORD placed) {
    if (size == 0) {
        VKB_FUZZ_CHECK(placed == 0);
        VKB_FUZZ_CHECK(buffer.Data()[0] == kFill);
        return;
    }
    VKB_FUZZ_CHECK(placed < size);
    VKB_FUZZ_CHECK(buffer.Data()[placed] == '\0');
}

const char* NameOrNull(const std::vector<std::string>& names, size_t index) {
    return index < names.size() ? names[index].c_str() : nullptr;
}

// A value read into a buffer of exactly its length plus the zero is placed whole; one byte
// less cuts its last character. A null buffer of any size is never written and counts 0.
void CheckExactFit(const char* section, const char* key, const std::string& file) {
    constexpr DWORD kRoomy = 4096;
    ExactBuffer whole(kRoomy, kFill);
    const DWORD length =
        AuSrvcGetPrivateProfileString(section, key, "default", whole.Data(), kRoomy, file.c_str());
    VKB_FUZZ_CHECK(
        AuSrvcGetPrivateProfileString(section, key, "default", nullptr, kRoomy, file.c_str()) == 0);
    if (length + 1 >= kRoomy) {
        return;
    }
    const std::string value(whole.Data(), length);
    ExactBuffer fits(length + 1, kFill);
    VKB_FUZZ_CHECK(AuSrvcGetPrivateProfileString(section, key, "default", fits.Data(), length + 1,
                                                 file.c_str()) == length);
    VKB_FUZZ_CHECK(std::string(fits.Data(), length + 1) == std::string(value + '\0'));
    if (length > 0) {
        ExactBuffer cut(length, kFill);
        VKB_FUZZ_CHECK(AuSrvcGetPrivateProfileString(section, key, "default", cut.Data(), length,
                                                     file.c_str()) == length - 1);
        VKB_FUZZ_CHECK(std::string(cut.Data(), length) ==
                       value.substr(0, length - 1) + std::string(1, '\0'));
    }
}

// A list of names ends in two zeros, also when it is cut to the buffer: the last name's zero
// and one more, or, cut inside its last name, a zero at size - 2 and at size - 1. (The empty
// default keeps a missing section out of the way: it places nothing.)
void CheckListEnds(const char* section, const std::string& file) {
    for (DWORD size : kListSizes) {
        ExactBuffer list(size, kFill);
        const DWORD placed =
            AuSrvcGetPrivateProfileString(section, nullptr, "", list.Data(), size, file.c_str());
        CheckPlaced(list, size, placed);
        const char* bytes = list.Data();
        VKB_FUZZ_CHECK(placed == 0 || bytes[placed - 1] == '\0' ||
                       (placed + 2 == size && bytes[placed + 1] == '\0'));
    }
}

void ReadEverything(const std::string& file, const vkbfuzz::ProfileNames& names, INT number) {
    for (size_t s = 0; s <= names.sections.size(); ++s) {
        const char* section = NameOrNull(names.sections, s);
        CheckListEnds(section, file);
        for (size_t k = 0; k <= names.keys.size(); ++k) {
            const char* key = NameOrNull(names.keys, k);
            for (DWORD size : kSizes) {
                ExactBuffer buffer(size, kFill);
                CheckPlaced(buffer, size,
                            AuSrvcGetPrivateProfileString(section, key, "default", buffer.Data(),
                                                          size, file.c_str()));
                ExactBuffer ownBuffer(size, kFill);
                CheckPlaced(ownBuffer, size,
                            AuSrvcGetProfileString(section, key, nullptr, ownBuffer.Data(), size));
                if (key != nullptr) {
                    ExactBuffer cf(size, kFill);
                    CheckPlaced(cf, size,
                                AuSrvcGetPrivateProfileStringCf(section, key, number, "", cf.Data(),
                                                                size, file.c_str()));
                    ExactBuffer ex(size, kFill);
                    CheckPlaced(
                        ex, size,
                        AuSrvcGetProfileStringEx(section, number, key, "d", ex.Data(), size));
                    ExactBuffer block(size, kFill);
                    if (!AuSrvcGetPrivateProfileStruct(section, key, block.Data(), size,
                                                       file.c_str())) {
                        VKB_FUZZ_CHECK(block.AllAre(kFill));
                    }
                }
            }
            if (key != nullptr) {
                if (section != nullptr) {  // a null section lists the sections
                    CheckExactFit(section, key, file);
                }
                AuSrvcGetPrivateProfileInt(section, key, -7, file.c_str());
                AuSrvcGetPrivateProfileIntCf(section, key, number, 3, file.c_str());
                AuSrvcGetProfileInt(section, key, 11);
                AuSrvcGetProfileIntEx(section, number, key, 0);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool scrambled = input.ConsumeBool();
    const INT number = input.ConsumeIntegralInRange<INT>(-3, 120);
    const std::string plain = input.ConsumeRemainingBytesAsString();
    // The private file and the default profile (the bare name in the working directory, as
    // before any start-up) hold the same text.
    static const std::string file = vkbfuzz::WorkPath("fuzzed.ini");
    const std::string content = scrambled ? Scrambled(plain) : plain;
    vkbfuzz::ReplaceFile(file, content);
    vkbfuzz::ReplaceFile(vkbfuzz::WorkPath("auvdc.dat"), content);
    ReadEverything(file, vkbfuzz::NamesIn(plain, 3), number);
    return 0;
}
