/* A stand-in for bcryptprimitives.dll that fills with one known byte, so a
 * test can tell which copy of the DLL the random source loaded. Built twice,
 * with PLANTED_BYTE 0x5A (for System32) and 0xEE (for beside the program). */
#include <windows.h>

__declspec(dllexport) BOOL WINAPI ProcessPrng(PBYTE data, SIZE_T size) {
    for (SIZE_T i = 0; i < size; ++i) data[i] = PLANTED_BYTE;
    return TRUE;
}
