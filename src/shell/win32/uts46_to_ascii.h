#pragma once

// Which implementation of UTS #46 ToASCII the Windows build uses: ICU's, from
// the icu.dll in System32 that Windows 10 1903 and later ship, or the
// system's IdnToAscii where that DLL or its functions are missing. Chosen at
// the first conversion and kept for the life of the process.

namespace vanto::shell::win32 {

enum class Uts46Engine { system_icu, idn_to_ascii };

Uts46Engine uts46_engine();

const char* uts46_engine_name(Uts46Engine engine);

}  // namespace vanto::shell::win32
