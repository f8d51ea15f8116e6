// The profile writes on fuzzed files, as sequences of writes and deletions: a write that
// succeeds reads back, a refused write leaves the file byte for byte as it was, and no write
// changes the value of a key that it does not concern.
#include <fuzzer/FuzzedDataProvider.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/profile_names.h"
#include "vkbcore.h"

namespace {

// Names as the format compares them: blanks around them ignored, ASCII case folded.
std::string Folded(std::string name) {
    size_t begin = name.find_first_not_of(" \t");
    size_t end = name.find_last_not_of(" \t");
    name = begin == std::string::npos ? std::string() : name.substr(begin, end - begin + 1);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    // An all-blank name folds to the empty string, and "\t Key " and "KEY" both become "key". Map
    // keys and comparisons below must both go through this function, or one entry would pass for
    // two.
    return name;
}

// What a read gives for a stored text: blanks around it dropped, then matching quotes.
std::string ReadForm(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    std::string value =
        begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
    // Needs two characters, so a lone quote stays as it is. Only the outer pair goes and blanks
    // inside it stay: the text '" a "' reads as " a ", with its blanks.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// The names of a list read, each followed by a zero.
std::vector<std::string> ListOf(const char* section, const std::string& file) {
    // Shared by all calls, so the names are copied out as strings before the next call overwrites
    // it. Snapshot relies on this when it lists keys while still walking the sections.
    static std::vector<char> buffer(1 << 16);
    // A null section lists the sections, a given one lists its keys.
    DWORD length = GetPrivateProfileStringA(section, nullptr, "", buffer.data(),
                                            static_cast<DWORD>(buffer.size()), file.c_str());
    std::vector<std::string> names;
    // Stepping by size plus one passes the name's zero, so even an empty name moves on and the
    // loop ends. For "ab", zero, "c", zero the length is 5 and the position goes 0, 3, 5.
    for (size_t at = 0; at < length;) {
        std::string name(buffer.data() + at);
        at += name.size() + 1;
        names.push_back(std::move(name));
    }
    return names;
}

// The default for reads by name: it tells a missing key from one that is present with an empty
// value.
constexpr char kAbsent[] = "\x01 absent";

// Names go in as strings, never as null, so an empty name cannot turn the read into a list.
std::string ValueOf(const std::string& section, const std::string& key, const std::string& file) {
    static std::vector<char> buffer(1 << 16);
    GetPrivateProfileStringA(section.c_str(), key.c_str(), kAbsent, buffer.data(),
                             static_cast<DWORD>(buffer.size()), file.c_str());
    return buffer.data();
}

// Keeps the names as the file spells them, since the map key holds only their folded form, and the
// value they had before the write.
struct Entry {
    std::string section;
    std::string key;
    std::string value;
};

// Every readable key of the file (a bounded number), by folded section and key name.
std::map<std::pair<std::string, std::string>, Entry> Snapshot(const std::string& file) {
    std::map<std::pair<std::string, std::string>, Entry> entries;
    std::vector<std::string> sections = ListOf(nullptr, file);
    // The bounds hold a snapshot to 16 times 32, or 512, entries, each of which may be read again
    // after a write.
    for (size_t s = 0; s < sections.size() && s < 16; ++s) {
        std::vector<std::string> keys = ListOf(sections[s].c_str(), file);
        for (size_t k = 0; k < keys.size() && k < 32; ++k) {
            // When names fold alike, such as "Key" and "KEY", emplace keeps the first entry and
            // drops the later one.
            entries.emplace(std::make_pair(Folded(sections[s]), Folded(keys[k])),
                            Entry{sections[s], keys[k], ValueOf(sections[s], keys[k], file)});
        }
    }
    return entries;
}

enum class Operation {
    LibraryString,
    LibraryInt,
    LibraryDeleteKey,
    DeleteSection,
    LibraryBlock,
    PlatformString,
    // ConsumeEnum draws from 0 to kMaxValue, so the values must stay contiguous and this must name
    // the last of them, or new operations are never picked.
    kMaxValue = PlatformString
};

// A name as the calls see it: up to its first zero byte.
std::string PickName(FuzzedDataProvider& input, const std::vector<std::string>& known) {
    // Known names make hits on existing entries likely; random ones of up to 12 bytes try odd
    // spellings and new entries.
    std::string name = !known.empty() && input.ConsumeBool()
                           ? known[input.ConsumeIntegralInRange<size_t>(0, known.size() - 1)]
                           : input.ConsumeRandomLengthString(12);
    return name.substr(0, name.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    static const std::string file = vkbfuzz::WorkPath("written.ini");
    const std::string initial = input.ConsumeRandomLengthString(4096);
    vkbfuzz::ReplaceFile(file, initial);
    const vkbfuzz::ProfileNames names = vkbfuzz::NamesIn(initial, 8);

    // Each step works on the file the previous one left, so errors that need a sequence of writes
    // can show.
    for (int step = 0; step < 12 && input.remaining_bytes() > 0; ++step) {
        const auto operation = input.ConsumeEnum<Operation>();
        const std::string section = PickName(input, names.sections);
        const std::string key = PickName(input, names.keys);
        std::string text = input.ConsumeRandomLengthString(40);
        text = text.substr(0, text.find('\0'));
        const INT number = input.ConsumeIntegral<INT>();
        // Both must be taken before the write: the bytes judge a refused write, the entries a
        // successful one.
        const std::string before = vkbfuzz::FileBytes(file);
        const auto entries = Snapshot(file);

        BOOL written = FALSE;
        switch (operation) {
            case Operation::LibraryString:
                written = AuSrvcWritePrivateProfileString(section.c_str(), key.c_str(),
                                                          text.c_str(), file.c_str());
                break;
            case Operation::LibraryInt:
                written = AuSrvcWritePrivateProfileInt(section.c_str(), key.c_str(), number,
                                                       file.c_str());
                break;
            case Operation::LibraryDeleteKey:
                written = AuSrvcWritePrivateProfileString(section.c_str(), key.c_str(), nullptr,
                                                          file.c_str());
                break;
            case Operation::DeleteSection:
                // A null key removes the whole section.
                written =
                    WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, file.c_str());
                break;
            case Operation::LibraryBlock:
                written =
                    AuSrvcWritePrivateProfileStruct(section.c_str(), key.c_str(), text.data(),
                                                    static_cast<UINT>(text.size()), file.c_str());
                break;
            case Operation::PlatformString:
                written = WritePrivateProfileStringA(section.c_str(), key.c_str(), text.c_str(),
                                                     file.c_str());
                break;
        }
        if (!written) {
            VKB_FUZZ_CHECK(vkbfuzz::FileBytes(file) == before);
            continue;
        }
        const bool wholeSection = operation == Operation::DeleteSection;
        switch (operation) {
            case Operation::LibraryString:
            case Operation::PlatformString:
                VKB_FUZZ_CHECK(ValueOf(section, key, file) == ReadForm(text));
                break;
            case Operation::LibraryInt:
                // The default is the complement of the number and so never equals it: for 5 it is
                // -6. A missing key therefore cannot pass as a successful write. The cast brings
                // negative numbers back from the unsigned result.
                VKB_FUZZ_CHECK(static_cast<INT>(GetPrivateProfileIntA(
                                   section.c_str(), key.c_str(), ~number, file.c_str())) == number);
                break;
            case Operation::LibraryDeleteKey:
                VKB_FUZZ_CHECK(ValueOf(section, key, file) == kAbsent);
                break;
            case Operation::DeleteSection:
                // Looked for by its keys: a section name that holds a zero byte lists as
                // several names, which the list would still show.
                for (const auto& [name, entry] : entries) {
                    if (name.first == Folded(section)) {
                        VKB_FUZZ_CHECK(ValueOf(entry.section, entry.key, file) == kAbsent);
                    }
                }
                break;
            case Operation::LibraryBlock: {
                // The text was cut at its first zero byte, so a buffer left all zero cannot match
                // a text that is not empty.
                std::string back(text.size(), '\0');
                VKB_FUZZ_CHECK(
                    AuSrvcGetPrivateProfileStruct(section.c_str(), key.c_str(), back.data(),
                                                  static_cast<UINT>(back.size()), file.c_str()));
                VKB_FUZZ_CHECK(back == text);
                break;
            }
        }
        for (const auto& [name, entry] : entries) {
            // Compared in folded form, because a write to "B " may change the key "b". After a
            // write to section "A", key "B", the entry ("a", "b") is exempt while ("a", "c") must
            // keep its value; deleting section "A" exempts both. Keys the write created are not in
            // the snapshot and are not compared.
            const bool concerned =
                name.first == Folded(section) && (wholeSection || name.second == Folded(key));
            if (!concerned) {
                VKB_FUZZ_CHECK(ValueOf(entry.section, entry.key, file) == entry.value);
            }
        }
    }
    return 0;
}
