/* A producer of scrambled profile files written as a client would write one: in C, from
 * vkbscramble.h and the platform's own profile write alone, without the library. */
#include <string.h>

#include "vkbplatform.h"
#include "vkbscramble.h"

int CProducerWriteScrambled(const char* file, const char* const* entries, size_t count);

/* Stores one entry with its names and value scrambled; FALSE when a text does not fit. */
static BOOL WriteScrambledEntry(const char* file, const char* section, const char* key,
                                const char* value) {
    char storedSection[SRVC_SCRAMBLE_NAME_SIZE];
    char storedKey[SRVC_SCRAMBLE_NAME_SIZE];
    char storedValue[1024];
    if (strlen(section) >= sizeof(storedSection) || strlen(key) >= sizeof(storedKey) ||
        strlen(value) >= sizeof(storedValue)) {
        return FALSE;
    }
    /* count = length + 1 converts the terminator too */
    SrvcScrambleText(storedSection, section, (int32_t)strlen(section) + 1);
    SrvcScrambleText(storedKey, key, (int32_t)strlen(key) + 1);
    SrvcScrambleText(storedValue, value, (int32_t)strlen(value) + 1);
    return WritePrivateProfileStringA(storedSection, storedKey, storedValue, file);
}

/* entries holds count triples (section, key, value). Writes them and the marker entry;
 * 1 when every write succeeded. */
int CProducerWriteScrambled(const char* file, const char* const* entries, size_t count) {
    size_t index;
    if (!WriteScrambledEntry(file, SRVC_SCRAMBLE_MARKER_SECTION, SRVC_SCRAMBLE_MARKER_KEY,
                             SRVC_SCRAMBLE_MARKER_VALUE)) {
        return 0;
    }
    for (index = 0; index < count; ++index) {
        const char* const* entry = entries + 3 * index;
        if (!WriteScrambledEntry(file, entry[0], entry[1], entry[2])) {
            return 0;
        }
    }
    return 1;
}
