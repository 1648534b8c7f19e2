#pragma once

// The installer's Authenticode signature, in a signed build: WinVerifyTrust
// on the held file, and its signer's name among the build's accepted
// publishers. An unsigned build (a developer's, a test's) has no publisher
// to expect and checks nothing here; the manifest's signature and digest
// still bind the file.

#include <windows.h>

#include <string>

#include "web/result.h"

namespace vanto::shell::win32 {

Result<void> check_installer_publisher(HANDLE file, const std::wstring& path);

}  // namespace vanto::shell::win32
