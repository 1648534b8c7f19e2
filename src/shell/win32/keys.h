#pragma once

// The window's keys in WebView2's terms. The engine raises
// AcceleratorKeyPressed for a key with Ctrl or Alt held, or one that types no
// character, before it acts on the key itself and before the page sees it
// (https://learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2acceleratorkeypressedeventargs).
// The browser's own features for such keys are off by default
// (AreBrowserAcceleratorKeysEnabled is FALSE); each key the window's table
// gives to the engine (reload, find, the inspector in a Debug build) is let
// through one by one, and every other key goes on to the page untouched.

#include <windows.h>

#include <WebView2.h>

#include "shell/contract/developer_tools.h"
#include "shell/rules/keys.h"

namespace vanto::shell::win32 {

Key key_from_virtual_key(UINT virtual_key);
// The modifiers held as the key's message is handled (the event carries none).
Modifiers modifiers_now();

// Decides a pressed key for the engine: lets the engine's own feature act on
// it when the window's table gives it to the engine, keeps the key from the
// engine and the page when the shell acts on it itself, and leaves every
// other key to the page. Returns what the shell must do itself: zoom, print
// or close; none for everything else.
KeyAction take_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args, bool developer_tools);

}  // namespace vanto::shell::win32
