/* Prints the name of the cursor the X server shows now (as the cursor theme
 * named it when it was loaded), or "(none)" for a cursor that has no name. The
 * window-manager tests read the resize cursors at a window's edges with it.
 *
 * usage: vanto-cursor-name        (the display comes from $DISPLAY)
 */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>

int main(void) {
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fputs("vanto-cursor-name: cannot open the display\n", stderr);
        return 1;
    }
    int event_base = 0;
    int error_base = 0;
    int major = 2;
    int minor = 0;
    /* Names came with version 2 of the extension. */
    if (!XFixesQueryExtension(display, &event_base, &error_base) || !XFixesQueryVersion(display, &major, &minor) ||
        major < 2) {
        fputs("vanto-cursor-name: the server has no XFixes 2\n", stderr);
        XCloseDisplay(display);
        return 1;
    }
    XFixesCursorImage *image = XFixesGetCursorImage(display);
    if (image == NULL) {
        fputs("vanto-cursor-name: no cursor image\n", stderr);
        XCloseDisplay(display);
        return 1;
    }
    printf("%s\n", image->name != NULL && image->name[0] != '\0' ? image->name : "(none)");
    XFree(image);
    XCloseDisplay(display);
    return 0;
}
