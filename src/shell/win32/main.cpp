// The process entry of vanto.exe: nothing but the start-up routine, which
// never returns.

#include "app/run.h"
#include "shell/win32/platform.h"

int main() {
    vanto::shell::win32::Win32Platform platform;
    vanto::app::run(platform);
}
