#pragma once

// Downloads a page starts. The page session judges each one (the engine says
// nothing of who started it, so the session judges it by the navigation it
// came from) and names it; the shell saves it in the user's Downloads folder
// under a name no file and no running download has, and tells the user once
// it is all there. WebView's members for downloads are defined in downloads.cpp.
