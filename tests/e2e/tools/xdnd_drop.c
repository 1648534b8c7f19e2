/* Drops one file on an X11 window as a file manager would, through the XDND
 * protocol (version 5): enter, a position over (X, Y) on the screen, then the
 * drop if the window accepts it there, or leave if it does not. The file is
 * offered as text/uri-list. Prints "accepted" or "refused" once the window
 * has answered the position, then "finished" once it says it is done with a
 * drop.
 *
 * usage: vanto-xdnd-drop WINDOW X Y FILE_URI    (the display from $DISPLAY)
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>

enum { kVersion = 5, kWaitMs = 8000, kPositions = 8, kPositionMs = 200 };

static Display *display;
static Window source;
static Window target;
static Atom xdnd_selection, xdnd_aware, xdnd_enter, xdnd_position, xdnd_status, xdnd_drop, xdnd_leave, xdnd_finished,
    action_copy, uri_list;
static const char *file_uri;

static void send_to_target(Atom type, long l1, long l2, long l3, long l4) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)source;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

/* Hands the file's URI to whoever asks for the drag's data. */
static void answer_selection(const XSelectionRequestEvent *request) {
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.time = request->time;
    reply.xselection.property = None;
    if (request->target == uri_list && request->property != None) {
        char line[4096];
        snprintf(line, sizeof line, "%s\r\n", file_uri);
        XChangeProperty(display, request->requestor, request->property, uri_list, 8, PropModeReplace,
                        (const unsigned char *)line, (int)strlen(line));
        reply.xselection.property = request->property;
    }
    XSendEvent(display, request->requestor, False, NoEventMask, &reply);
    XFlush(display);
}

/* Handles events for `ms` milliseconds, answering data requests; keeps the
 * last client message `type` from the target in `found` and answers how many
 * came. With `until_found`, returns as soon as one has come. */
static int pump(Atom type, XEvent *found, int ms, int until_found) {
    const int fd = ConnectionNumber(display);
    int seen = 0;
    for (int waited = 0; waited < ms;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) answer_selection(&event.xselectionrequest);
            if (event.type == ClientMessage && event.xclient.message_type == type) {
                *found = event;
                ++seen;
            }
        }
        if (seen > 0 && until_found) return seen;
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(fd, &ready);
        struct timeval tick = {0, 50000};
        select(fd + 1, &ready, NULL, NULL, &tick);
        waited += 50;
    }
    return seen;
}

/* A server time, from a change to the source's own property: selections want one. */
static Time server_time(void) {
    XSelectInput(display, source, PropertyChangeMask);
    const unsigned char none = 0;
    XChangeProperty(display, source, XA_WM_NAME, XA_STRING, 8, PropModeAppend, &none, 0);
    XEvent event;
    do XWindowEvent(display, source, PropertyChangeMask, &event);
    while (event.type != PropertyNotify);
    return event.xproperty.time;
}

int main(int argc, char **argv) {
    if (argc != 5) {
        fputs("usage: vanto-xdnd-drop WINDOW X Y FILE_URI\n", stderr);
        return 2;
    }
    display = XOpenDisplay(NULL);
    if (display == NULL) {
        fputs("vanto-xdnd-drop: cannot open the display\n", stderr);
        return 1;
    }
    target = (Window)strtoul(argv[1], NULL, 0);
    const long x = strtol(argv[2], NULL, 10);
    const long y = strtol(argv[3], NULL, 10);
    file_uri = argv[4];
#define ATOM(name) XInternAtom(display, name, False)
    xdnd_selection = ATOM("XdndSelection");
    xdnd_aware = ATOM("XdndAware");
    xdnd_enter = ATOM("XdndEnter");
    xdnd_position = ATOM("XdndPosition");
    xdnd_status = ATOM("XdndStatus");
    xdnd_drop = ATOM("XdndDrop");
    xdnd_leave = ATOM("XdndLeave");
    xdnd_finished = ATOM("XdndFinished");
    action_copy = ATOM("XdndActionCopy");
    uri_list = ATOM("text/uri-list");

    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char *aware = NULL;
    if (XGetWindowProperty(display, target, xdnd_aware, 0, 1, False, XA_ATOM, &type, &format, &count, &left, &aware) !=
            Success ||
        count == 0) {
        fprintf(stderr, "vanto-xdnd-drop: window 0x%lx takes no drops (no XdndAware)\n", (unsigned long)target);
        return 1;
    }
    const long version = *(Atom *)aware < kVersion ? (long)*(Atom *)aware : kVersion;
    XFree(aware);

    source = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                           CopyFromParent, 0, NULL);
    const Time time = server_time();
    XSetSelectionOwner(display, xdnd_selection, source, time);
    if (XGetSelectionOwner(display, xdnd_selection) != source) {
        fputs("vanto-xdnd-drop: cannot own XdndSelection\n", stderr);
        return 1;
    }
    send_to_target(xdnd_enter, version << 24, (long)uri_list, None, None);
    /* A hand moves over the window for a while before it lets go: the window
     * may answer the first positions with what it knew before the page had its
     * say. The last answer is the one the drop meets. */
    XEvent status;
    int accepted = 0;
    int answered = 0;
    for (int i = 0; i < kPositions; ++i) {
        send_to_target(xdnd_position, 0, (x << 16) | (y & 0xffff), (long)time, (long)action_copy);
        if (pump(xdnd_status, &status, kPositionMs, 0) == 0) continue;
        answered = 1;
        accepted = (status.xclient.data.l[1] & 1) != 0;
    }
    if (!answered) {
        fputs("vanto-xdnd-drop: the window never answered a position\n", stderr);
        return 1;
    }
    puts(accepted ? "accepted" : "refused");
    fflush(stdout);
    if (!accepted) {
        send_to_target(xdnd_leave, 0, 0, 0, 0);
        XCloseDisplay(display);
        return 0;
    }
    send_to_target(xdnd_drop, 0, (long)time, 0, 0);
    XEvent finished;
    if (!pump(xdnd_finished, &finished, kWaitMs, 1)) {
        fputs("vanto-xdnd-drop: the window never finished the drop\n", stderr);
        return 1;
    }
    puts("finished");
    XCloseDisplay(display);
    return 0;
}
