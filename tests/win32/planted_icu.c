/* A stand-in for Windows' icu.dll (Wine has none) with the three UTS #46
 * functions the shell calls, so a test can see that the ICU path is taken,
 * with which options, and that its answer is the one used. Built twice: for
 * System32 (PLANTED_NAME "system32") and as a decoy beside the program
 * (PLANTED_NAME "beside"), which must never be loaded.
 *
 * nameToASCII answers "<domain>.by-<PLANTED_NAME>", except for a few domains
 * that report one of ICU's error bits instead:
 *   "hyphens.test"  leading, trailing and 3-4 hyphen errors
 *   "empty..test"   an empty label
 *   "bidi.test"     a bidi error
 * It answers only when the object was opened with the URL Standard's
 * options: CHECK_BIDI | CHECK_CONTEXTJ | NONTRANSITIONAL_TO_ASCII, with
 * USE_STD3_RULES for the strict one. */
#include <stdint.h>
#include <string.h>

typedef struct {
    int16_t size;
    int8_t is_transitional_different;
    int8_t reserved_b3;
    uint32_t errors;
    int32_t reserved_i2;
    int32_t reserved_i3;
} Info;

typedef struct {
    uint32_t options;
} Idna;

static Idna lenient = {0x4 | 0x8 | 0x10};
static Idna strict = {0x2 | 0x4 | 0x8 | 0x10};

__declspec(dllexport) Idna* uidna_openUTS46(uint32_t options, int* error) {
    if (*error > 0) return 0;
    if (options == lenient.options) return &lenient;
    if (options == strict.options) return &strict;
    *error = 1; /* U_ILLEGAL_ARGUMENT_ERROR */
    return 0;
}

__declspec(dllexport) void uidna_close(Idna* idna) { (void)idna; }

__declspec(dllexport) int32_t uidna_nameToASCII_UTF8(const Idna* idna, const char* name, int32_t length, char* dest,
                                                     int32_t capacity, Info* info, int* error) {
    static const char suffix[] = ".by-" PLANTED_NAME;
    if (*error > 0) return 0;
    if ((idna != &lenient && idna != &strict) || length < 0 || info == 0 || info->size != (int16_t)sizeof(Info)) {
        *error = 1;
        return 0;
    }
    info->errors = 0;
    if (length == 12 && memcmp(name, "hyphens.test", 12) == 0) info->errors = 0x8 | 0x10 | 0x20;
    if (length == 11 && memcmp(name, "empty..test", 11) == 0) info->errors = 0x1;
    if (length == 9 && memcmp(name, "bidi.test", 9) == 0) info->errors = 0x800;
    const int32_t answer = length + (int32_t)(sizeof suffix - 1);
    if (answer > capacity) {
        *error = 15; /* U_BUFFER_OVERFLOW_ERROR */
        return answer;
    }
    memcpy(dest, name, (size_t)length);
    memcpy(dest + length, suffix, sizeof suffix - 1);
    return answer;
}
