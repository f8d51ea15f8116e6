// The stand-in's registry: the registry file format it reads, and the platform's results of
// open, query and close.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "vkbplatform.h"

namespace {

// Outcome of one lookup. The status is that of the last call made, so type and data are to be
// trusted only when it is ERROR_SUCCESS.
struct Value {
    LSTATUS status;
    DWORD type;
    std::vector<BYTE> data;
};

// Opens the key, asks for the value's size, fetches the value and closes the key again. A failed
// open returns before the close, since there is no handle to close then. A missing key and a
// missing value both come back as ERROR_FILE_NOT_FOUND, so a caller cannot tell them apart by the
// status.
Value Query(HKEY root, const char* subkey, const char* name) {
    Value value{ERROR_SUCCESS, 0, {}};
    HKEY key = nullptr;
    value.status = RegOpenKeyExA(root, subkey, 0, KEY_READ, &key);
    if (value.status != ERROR_SUCCESS) {
        return value;
    }
    DWORD size = 0;
    // With a null buffer the call only reports type and size; the second call takes that size as
    // the buffer's capacity.
    value.status = RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size);
    if (value.status == ERROR_SUCCESS) {
        value.data.resize(size);
        value.status = RegQueryValueExA(key, name, nullptr, &value.type, value.data.data(), &size);
    }
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    return value;
}

// The expected bytes of a string value, with the terminating zero the platform counts as part of
// the data: "ok" becomes 3 bytes.
std::vector<BYTE> Text(const std::string& text) {
    std::vector<BYTE> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// A file in UTF-16LE with its byte-order mark, from 8-bit text.
std::string Utf16File(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        // Each character becomes its low byte and a zero high byte, which is right for the plain
        // ASCII text used here. The zero is added as a char because a "\0" literal would append
        // nothing.
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// Gives each test a registry file in its own directory, found through VKB_REGISTRY. The variable
// belongs to the whole process, so it is unset after each test, lest the next one inherit a path
// into this directory.
class Registry : public ::testing::Test {
  protected:
    void TearDown() override { unsetenv("VKB_REGISTRY"); }

    // Writes to the same path each time, so a second call within a test changes the file's content
    // while the setting stays the same.
    void Use(const std::string& content) {
        setenv("VKB_REGISTRY", dir_.Write("registry.reg", content).c_str(), 1);
    }

    TempDir dir_;
};

// One value expected from the file: a null or empty name asks for the key's default value, and
// data holds the exact bytes, terminators included.
struct FormatCase {
    const char* subkey;
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
};

// The malformed entries stand before "Spaced" and the unknown root before "Here", so finding those
// two shows that a bad line is dropped alone and does not end the reading.
const char kVersion5[] =
    "Windows Registry Editor Version 5.00\r\n"
    "; a comment\r\n"
    "\"Orphan\"=\"before any key\"\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Vkb]\r\n"
    "@=\"default\"\r\n"
    "\"Quoted\"=\"say \\\"hi\\\" in C:\\\\dir\"\r\n"
    "\"Number\"=dword:DEADbeef\r\n"
    "\"Wide\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00\r\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\r\n"
    "\"Long\"=hex:00,01,02,03,\\\r\n"
    "  04,05,\\\r\n"
    "  06\r\n"
    "\"Quad\"=hex(b):01,00,00,00,00,00,00,80\r\n"
    "\"Gone\"=\"soon\"\r\n"
    "\"Gone\"=-\r\n"
    "\"Bad\"=dword:123456789\r\n"
    "\"AlsoBad\"=hex:1,02\r\n"
    "\"Spaced\" = \"ok\"\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Vkb\\Removed\\Child]\r\n"
    "\"X\"=\"x\"\r\n"
    "[-HKEY_LOCAL_MACHINE\\Software\\Vkb\\Removed]\r\n"
    "[HKEY_NOWHERE\\Software]\r\n"
    "\"Lost\"=\"under an unknown root\"\r\n"
    "[HKEY_CURRENT_CONFIG\\Deep\\Er]\r\n"
    "\"Here\"=\"yes\"\r\n";

TEST_F(Registry, Version5FileInUtf16) {
    Use(Utf16File(kVersion5));
    // Text is stored wide in this format but queried as 8-bit: the 12 bytes of "Multi" come back
    // as 6, and the 14 of "Wide" as "%PATH%" and its zero. A dword comes back in little-endian
    // order, DEADbeef as ef be ad de. Key and value names match in any case, and one trailing
    // backslash on the subkey is accepted.
    const FormatCase cases[] = {
        {"Software\\Vkb", nullptr, REG_SZ, Text("default")},
        {"Software\\Vkb", "", REG_SZ, Text("default")},
        {"SOFTWARE\\vkb", "quoted", REG_SZ, Text("say \"hi\" in C:\\dir")},
        {"Software\\Vkb", "Number", REG_DWORD, {0xef, 0xbe, 0xad, 0xde}},
        {"Software\\Vkb", "Wide", REG_EXPAND_SZ, Text("%PATH%")},
        {"Software\\Vkb", "Multi", REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0}},
        {"Software\\Vkb", "Long", REG_BINARY, {0, 1, 2, 3, 4, 5, 6}},
        {"Software\\Vkb", "Quad", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0x80}},
        {"Software\\Vkb", "Spaced", REG_SZ, Text("ok")},
        {"Software\\Vkb\\", "Spaced", REG_SZ, Text("ok")},
        {"Deep\\Er", "Here", REG_SZ, Text("yes")},
    };
    for (const FormatCase& each : cases) {
        // The cases carry no root; the one under "Deep" is the only one outside
        // HKEY_LOCAL_MACHINE.
        HKEY root = strncmp(each.subkey, "Deep", 4) == 0 ? HKEY_CURRENT_CONFIG : HKEY_LOCAL_MACHINE;
        Value value = Query(root, each.subkey, each.name);
        ASSERT_EQ(value.status, ERROR_SUCCESS)
            << each.subkey << " " << (each.name ? each.name : "@");
        EXPECT_EQ(value.type, each.type) << each.name;
        EXPECT_EQ(value.data, each.data) << each.name;
    }
    // "Gone" is deleted by its second line, "Bad" has nine digits where a dword has at most eight,
    // "AlsoBad" has a byte of one digit, "Orphan" precedes any key and "Lost" follows a root that
    // does not exist.
    for (const char* missing : {"Gone", "Bad", "AlsoBad", "Orphan", "Lost"}) {
        EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "Software\\Vkb", missing).status, ERROR_FILE_NOT_FOUND)
            << missing;
    }
    EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "Software\\Vkb\\Removed", "X").status,
              ERROR_FILE_NOT_FOUND);
    // Two backslashes in a row enclose an empty name, which is not skipped as the trailing
    // backslash above is.
    EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "Software\\\\Vkb", "Spaced").status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Vkb", "Spaced").status, ERROR_FILE_NOT_FOUND)
        << "roots are separate";
}

TEST_F(Registry, Regedit4FileWithEightBitExpandableText) {
    // Under this header hex(2) holds one byte per character, so the seven bytes listed are
    // "%TEMP%" and its zero; read as wide text they would give something else.
    Use("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vkb]\n"
        "\"Path\"=hex(2):25,54,45,4d,50,25,00\n\"Plain\"=\"text\"\n");
    Value value = Query(HKEY_CURRENT_USER, "Software\\Vkb", "Path");
    ASSERT_EQ(value.status, ERROR_SUCCESS);
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_EXPAND_SZ));
    // The query returns the variable's name as stored and does not expand it.
    EXPECT_EQ(value.data, Text("%TEMP%"));
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Vkb", "Plain").data, Text("text"));
}

TEST_F(Registry, MissingOrHeaderlessFileIsAnEmptyRegistry) {
    for (const char* content : {"", "[HKEY_CURRENT_USER\\Software]\n\"A\"=\"b\"\n",
                                "REGEDIT5\n[HKEY_CURRENT_USER\\Software]\n\"A\"=\"b\"\n"}) {
        Use(content);
        EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software", "A").status, ERROR_FILE_NOT_FOUND)
            << content;
        EXPECT_EQ(Query(HKEY_CURRENT_USER, nullptr, "A").status, ERROR_FILE_NOT_FOUND);
    }
    setenv("VKB_REGISTRY", dir_.Join("absent.reg").c_str(), 1);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    setenv("VKB_REGISTRY", dir_.Path().c_str(), 1);  // a directory is no registry file
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

// "k\k\...\k", `depth` names.
std::string Nested(size_t depth) {
    // The first name is already there, so the loop adds depth - 1 more: Nested(3) is "k\k\k".
    std::string path = "k";
    for (size_t level = 1; level < depth; ++level) {
        path += "\\k";
    }
    return path;
}

// Keys nest 512 levels at most: a deeper key is dropped with its values, the rest of the file
// is read, and even a key 100,000 levels deep is parsed and released without exhausting the
// stack.
TEST_F(Registry, KeysDeeperThanTheLimitAreDroppedAndTheRestIsRead) {
    // The root does not count as a level: 512 names below it are kept and 513 are not. The deepest
    // key comes first, so everything after it also proves that reading went on.
    Use("REGEDIT4\n[HKEY_CURRENT_USER\\" + Nested(100000) + "]\n\"Lost\"=\"deep\"\n" +
        "[HKEY_CURRENT_USER\\" + Nested(512) + "]\n\"Deepest\"=\"kept\"\n" +
        "[HKEY_CURRENT_USER\\" + Nested(513) + "]\n\"TooDeep\"=\"dropped\"\n" +
        "[HKEY_CURRENT_USER\\Software\\Vkb]\n\"After\"=\"read\"\n");
    EXPECT_EQ(Query(HKEY_CURRENT_USER, Nested(512).c_str(), "Deepest").data, Text("kept"));
    // Values of a dropped key must not land in its deepest surviving ancestor, nor in the key read
    // before it.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, Nested(512).c_str(), "TooDeep").status,
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, Nested(512).c_str(), "Lost").status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, Nested(513).c_str(), "TooDeep").status,
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Vkb", "After").data, Text("read"));
    // A changed file is parsed anew and the old tree, 512 levels deep, is released.
    Use("REGEDIT4\n[HKEY_CURRENT_USER\\Software]\n\"A\"=\"b\"\n");
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software", "A").data, Text("b"));
}

TEST_F(Registry, QueryGivesThePlatformsSizesAndResults) {
    Use("REGEDIT4\n[HKEY_USERS\\Vkb]\n\"Name\"=\"abcdef\"\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_USERS, "vkb", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);

    DWORD size = 0;
    // A null buffer with a size of 0 is a question, not a buffer too small: the answer is success
    // and 7, six characters and the zero.
    EXPECT_EQ(RegQueryValueExA(key, "name", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(RegQueryValueExA(key, "name", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

    BYTE buffer[16];
    // The fill makes any stray write visible in the checks below.
    memset(buffer, 0x77, sizeof(buffer));
    // One byte short of the value: nothing is copied, not even a part, and size is raised to what
    // is needed.
    size = 6;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(buffer[0], 0x77) << "a buffer too small was written";
    size = 7;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "abcdef");
    EXPECT_EQ(buffer[7], 0x77) << "written past the value";

    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Name", &reserved, nullptr, buffer, &size),
              ERROR_INVALID_PARAMETER);
    // A buffer without a size is refused, since its capacity is unknown.
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, buffer, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, HandlesAndAccess) {
    Use("REGEDIT4\n[HKEY_CLASSES_ROOT\\.vkb]\n@=\"vkbfile\"\n");
    // Starts out non-null so that the refused open below can be seen to clear it.
    HKEY key = reinterpret_cast<HKEY>(0x5A5A);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".vkb", 0, KEY_READ, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".vkb", 0, KEY_WRITE, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(0x12345), ".vkb", 0, KEY_READ, &key),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(0x80000004), "", 0, KEY_READ, &key),
              ERROR_INVALID_HANDLE)
        << "the performance-data key is not provided";

    // Opening relative to an opened key, and an empty subkey naming the key itself.
    HKEY root = nullptr;
    HKEY same = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "", 0, KEY_READ, &root), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(root, ".VKB", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Rights belong to the handle, not to the key: this second handle to the same key may not
    // query values, while the first one still may.
    ASSERT_EQ(RegOpenKeyExA(key, nullptr, 0, KEY_ENUMERATE_SUB_KEYS, &same), ERROR_SUCCESS);
    EXPECT_NE(same, key);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(same, nullptr, nullptr, nullptr, nullptr, &size),
              ERROR_ACCESS_DENIED)
        << "queried without KEY_QUERY_VALUE";

    // Closing one handle leaves the others valid, even those to the same key, and a handle closed
    // once is refused the second time.
    for (HKEY each : {same, key, root}) {
        EXPECT_EQ(RegCloseKey(each), ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(each), ERROR_INVALID_HANDLE);
    }
    // A predefined root was never opened, yet closing it succeeds.
    EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size),
              ERROR_INVALID_HANDLE);
}

TEST_F(Registry, AChangedFileIsReadAgainAndOpenKeysKeepWhatTheyOpened) {
    Use("REGEDIT4\n[HKEY_CURRENT_USER\\Vkb]\n\"Value\"=\"old\"\n");
    HKEY old = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Vkb", 0, KEY_READ, &old), ERROR_SUCCESS);
    // The new content also differs in length, so the change does not show in the file's time
    // alone.
    Use("REGEDIT4\n[HKEY_CURRENT_USER\\Vkb]\n\"Value\"=\"new, and longer\"\n");
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Vkb", "Value").data, Text("new, and longer"));

    char buffer[32];
    DWORD size = sizeof(buffer);
    // The lookup just above has already read the new file, yet the handle opened earlier still
    // answers from the old content.
    ASSERT_EQ(
        RegQueryValueExA(old, "Value", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
        ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "old");
    EXPECT_EQ(RegCloseKey(old), ERROR_SUCCESS);
}

TEST_F(Registry, WithoutTheSettingTheFileBesideTheLibraryIsRead) {
    std::filesystem::path beside =
        std::filesystem::path(VKB_CORE_LIBRARY).parent_path() / "registry.reg";
    // Someone's own registry file may lie there; going on would overwrite it and then delete it.
    if (std::filesystem::exists(beside)) {
        GTEST_SKIP() << beside << " exists already and is left alone";
    }
    unsetenv("VKB_REGISTRY");
    {
        // The unnamed stream is closed at the end of this statement, so the content is on file
        // before the lookup.
        std::ofstream(beside)
            << "REGEDIT4\n[HKEY_LOCAL_MACHINE\\VkbBesideTest]\n\"Where\"=\"beside\"\n";
    }
    Value value = Query(HKEY_LOCAL_MACHINE, "VkbBesideTest", "Where");
    // Removed before the checks: left behind, the file would be read by any later test without the
    // setting and would make the next run skip this one.
    std::filesystem::remove(beside);
    EXPECT_EQ(value.status, ERROR_SUCCESS);
    EXPECT_EQ(value.data, Text("beside"));
}

}  // namespace
