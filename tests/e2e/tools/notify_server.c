/* A stand-in for the desktop's notification server, for tests on a private
 * session bus. It owns org.freedesktop.Notifications, appends one JSON line a
 * Notify call to the record file, and raises the server's signals when told
 * to through its control interface:
 *
 *   gdbus call --session --dest org.freedesktop.Notifications \
 *     --object-path /org/freedesktop/Notifications \
 *     --method org.vanto.test.NotificationControl.Activate 1 default
 *
 * Activate(u id, s action_key) emits ActionInvoked; Close(u id, u reason)
 * emits NotificationClosed; Delay(u ms) holds every later answer to
 * GetCapabilities and Notify back for that long, as a busy server would. It prints "ready" on standard output once it owns
 * the name, and ends with status 1 if the name is taken.
 *
 * usage: vanto-notify-server RECORD_FILE
 */
#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* GDBus checks incoming calls against this description before on_method_call runs, so the handler
   can unpack arguments without testing their types. A method added here needs its own branch
   there, or it lands in one of the final else branches. */
static const char introspection_xml[] =
    "<node>"
    "  <interface name='org.freedesktop.Notifications'>"
    "    <method name='Notify'>"
    "      <arg type='s' name='app_name' direction='in'/>"
    "      <arg type='u' name='replaces_id' direction='in'/>"
    "      <arg type='s' name='app_icon' direction='in'/>"
    "      <arg type='s' name='summary' direction='in'/>"
    "      <arg type='s' name='body' direction='in'/>"
    "      <arg type='as' name='actions' direction='in'/>"
    "      <arg type='a{sv}' name='hints' direction='in'/>"
    "      <arg type='i' name='expire_timeout' direction='in'/>"
    "      <arg type='u' name='id' direction='out'/>"
    "    </method>"
    "    <method name='CloseNotification'><arg type='u' name='id' direction='in'/></method>"
    "    <method name='GetCapabilities'><arg type='as' name='capabilities' direction='out'/></method>"
    "    <method name='GetServerInformation'>"
    "      <arg type='s' name='name' direction='out'/>"
    "      <arg type='s' name='vendor' direction='out'/>"
    "      <arg type='s' name='version' direction='out'/>"
    "      <arg type='s' name='spec_version' direction='out'/>"
    "    </method>"
    "    <signal name='ActionInvoked'><arg type='u' name='id'/><arg type='s' name='action_key'/></signal>"
    "    <signal name='NotificationClosed'><arg type='u' name='id'/><arg type='u' name='reason'/></signal>"
    "  </interface>"
    "  <interface name='org.vanto.test.NotificationControl'>"
    "    <method name='Activate'><arg type='u' name='id' direction='in'/><arg type='s' name='action_key' direction='in'/></method>"
    "    <method name='Close'><arg type='u' name='id' direction='in'/><arg type='u' name='reason' direction='in'/></method>"
    "    <method name='Delay'><arg type='u' name='ms' direction='in'/></method>"
    "  </interface>"
    "</node>";

static const char server_name[] = "org.freedesktop.Notifications";
static const char server_path[] = "/org/freedesktop/Notifications";
static const char server_interface[] = "org.freedesktop.Notifications";

/* State shared by the bus callbacks and main. It lives on main's stack, which is enough because
   the callbacks run inside the main loop that main waits on. */
typedef struct {
    FILE *record;
    /* The id given out last. It starts at 0 and is raised before use, so the first notification is
       number 1. */
    guint32 last_id;
    GMainLoop *loop;
    /* The exit status, 0 unless the name is lost. */
    int status;
    gboolean body_markup;  /* whether the server says it reads markup in bodies */
    guint32 delay_ms;      /* how long answers are held back */
} Server;

/* An answer waiting for its timer. It owns one reference to the value, and the invocation stays
   open until it is answered. */
typedef struct {
    GDBusMethodInvocation *invocation;
    GVariant *value;
} HeldAnswer;

static gboolean answer_now(gpointer data) {
    HeldAnswer *held = data;
    /* Answering uses up the invocation, so it must happen once. The value is no longer floating
       here, so our own reference is dropped separately below. */
    g_dbus_method_invocation_return_value(held->invocation, held->value);
    g_variant_unref(held->value);
    g_free(held);
    /* Makes the timer run once; a second run would read freed memory. */
    return G_SOURCE_REMOVE;
}

/* Sends the value at once or after the current delay. Each held answer has its own timer, so
   answers can overtake each other: with Delay 500, a Notify, Delay 0 and another Notify, the
   second caller hears first. */
static void answer(Server *server, GDBusMethodInvocation *invocation, GVariant *value) {
    if (server->delay_ms == 0) {
        /* A new value is floating, and the return call takes it over, so nothing has to be
           released here. */
        g_dbus_method_invocation_return_value(invocation, value);
        return;
    }
    HeldAnswer *held = g_new(HeldAnswer, 1);
    held->invocation = invocation;
    /* Turns the floating reference into one that we own, to keep the value alive until the timer
       fires. */
    held->value = g_variant_ref_sink(value);
    g_timeout_add(server->delay_ms, answer_now, held);
}

static void write_json_string(GString *out, const char *text) {
    g_string_append_c(out, '"');
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        if (*p == '"' || *p == '\\')
            g_string_append_printf(out, "\\%c", *p);
        else if (*p < 0x20)
            g_string_append_printf(out, "\\u%04x", *p);
        else
            g_string_append_c(out, (char)*p);
    }
    g_string_append_c(out, '"');
}

/* Builds the whole JSON line in memory and writes it in one go. The strings unpacked with "&s"
   point into the parameters and must not be freed, whereas the two iterators are ours to free. */
static void record_notify(Server *server, guint32 id, GVariant *parameters) {
    const char *app_name, *app_icon, *summary, *body;
    guint32 replaces_id;
    gint32 expire_timeout;
    GVariantIter *actions, *hints;
    g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app_name, &replaces_id, &app_icon, &summary, &body,
                  &actions, &hints, &expire_timeout);

    GString *line = g_string_new(NULL);
    g_string_append_printf(line, "{\"id\":%u,\"app_name\":", id);
    write_json_string(line, app_name);
    g_string_append_printf(line, ",\"replaces_id\":%u,\"app_icon\":", replaces_id);
    write_json_string(line, app_icon);
    g_string_append(line, ",\"summary\":");
    write_json_string(line, summary);
    g_string_append(line, ",\"body\":");
    write_json_string(line, body);
    g_string_append(line, ",\"actions\":[");
    const char *text;
    /* Puts a comma before each item but the first, so an empty list gives "[]". */
    gboolean first = TRUE;
    while (g_variant_iter_loop(actions, "&s", &text)) {
        if (!first) g_string_append_c(line, ',');
        write_json_string(line, text);
        first = FALSE;
    }
    g_string_append(line, "],\"hint_keys\":[");
    GVariant *value;
    first = TRUE;
    /* Records the hint names only. The loop call releases the previous value on each round, so
       breaking out early would leave one to release by hand. */
    while (g_variant_iter_loop(hints, "{&sv}", &text, &value)) {
        if (!first) g_string_append_c(line, ',');
        write_json_string(line, text);
        first = FALSE;
    }
    g_string_append_printf(line, "],\"expire_timeout\":%d}\n", expire_timeout);
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);

    fputs(line->str, server->record);
    /* Flushed before the caller gets its answer, so a test that has received an id can already
       read the line. */
    fflush(server->record);
    g_string_free(line, TRUE);
}

/* With no destination given, the signal is broadcast. It carries the notification interface even
   when the request came through the control interface. */
static void emit(GDBusConnection *connection, const char *signal, GVariant *parameters) {
    g_dbus_connection_emit_signal(connection, NULL, server_path, server_interface, signal, parameters, NULL);
}

static void on_method_call(GDBusConnection *connection, const char *sender, const char *path, const char *interface,
                           const char *method, GVariant *parameters, GDBusMethodInvocation *invocation,
                           gpointer data) {
    Server *server = data;
    (void)sender;
    (void)path;
    if (strcmp(interface, server_interface) == 0) {
        if (strcmp(method, "Notify") == 0) {
            /* Each call gets a new id. The replaces_id argument is recorded but does not affect
               the numbering. */
            guint32 id = ++server->last_id;
            record_notify(server, id, parameters);
            /* Only the answer is subject to the delay; the line above has already been written. */
            answer(server, invocation, g_variant_new("(u)", id));
        } else if (strcmp(method, "CloseNotification") == 0) {
            guint32 id;
            g_variant_get(parameters, "(u)", &id);
            /* The reply goes out ahead of the signal, and no delay applies. The reason is fixed at
               3 here, while Close lets the test choose one. */
            g_dbus_method_invocation_return_value(invocation, NULL);
            emit(connection, "NotificationClosed", g_variant_new("(uu)", id, 3u));
        } else if (strcmp(method, "GetCapabilities") == 0) {
            const char *plain[] = {"actions", "body", NULL};
            const char *markup[] = {"actions", "body", "body-markup", NULL};
            /* The strings are copied into the value, so a held answer does not depend on these
               local arrays. The list ends at its NULL. */
            answer(server, invocation, g_variant_new("(^as)", server->body_markup ? markup : plain));
        } else {
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(ssss)", "vanto-notify-server", "VANTO", "1", "1.2"));
        }
        return;
    }
    if (strcmp(method, "Activate") == 0) {
        guint32 id;
        const char *action_key;
        g_variant_get(parameters, "(u&s)", &id, &action_key);
        /* Sent before the reply at the end of the function, so the signal is already on its way
           when the control call returns. */
        emit(connection, "ActionInvoked", g_variant_new("(us)", id, action_key));
    } else if (strcmp(method, "Delay") == 0) {
        /* Applies to later answers; those already held keep their timers. Zero switches the delay
           off. */
        g_variant_get(parameters, "(u)", &server->delay_ms);
    } else {
        guint32 id, reason;
        g_variant_get(parameters, "(uu)", &id, &reason);
        emit(connection, "NotificationClosed", g_variant_new("(uu)", id, reason));
    }
    g_dbus_method_invocation_return_value(invocation, NULL);
}

/* There are no property handlers because neither interface declares a property. */
static const GDBusInterfaceVTable vtable = {on_method_call, NULL, NULL, {0}};

/* GLib calls this once connected but before it asks for the name, so both interfaces are in place
   when clients can first find the server. */
static void on_bus_acquired(GDBusConnection *connection, const char *name, gpointer data) {
    Server *server = data;
    (void)name;
    GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(introspection_xml, NULL);
    /* Registers both interfaces at the same path with the same handler, which tells them apart by
       interface name. The array ends with NULL. */
    for (GDBusInterfaceInfo **interface = node->interfaces; *interface; ++interface)
        g_dbus_connection_register_object(connection, server_path, *interface, &vtable, server, NULL, NULL);
    /* Each registration keeps its own reference to its interface description, so the parsed tree
       can go. */
    g_dbus_node_info_unref(node);
}

static void on_name_acquired(GDBusConnection *connection, const char *name, gpointer data) {
    (void)connection;
    (void)name;
    (void)data;
    printf("ready\n");
    /* Standard output is buffered when it is a pipe, and a test waiting for "ready" would not see
       it without the flush. */
    fflush(stdout);
}

/* Also called when there is no bus to connect to, and when the name is lost later on. Leaves the
   exit to main, so that the record file is closed. */
static void on_name_lost(GDBusConnection *connection, const char *name, gpointer data) {
    Server *server = data;
    (void)connection;
    fprintf(stderr, "vanto-notify-server: cannot own %s (no bus, or another server has it)\n", name);
    server->status = 1;
    g_main_loop_quit(server->loop);
}

/* Runs from the main loop rather than inside a signal handler, so calling GLib here is allowed.
   The status stays as it was, so a normal stop ends with 0. */
static gboolean on_terminate(gpointer data) {
    g_main_loop_quit(((Server *)data)->loop);
    return G_SOURCE_REMOVE;
}

int main(int argc, char **argv) {
    /* Accepts a second argument only if it is exactly --body-markup. Bad usage and an unwritable
       record file end with 2, which keeps them apart from the 1 for a lost name. */
    if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "--body-markup") != 0)) {
        fprintf(stderr, "usage: %s RECORD_FILE [--body-markup]\n", argv[0]);
        return 2;
    }
    Server server = {0};
    server.body_markup = argc == 3;
    /* Appends, so lines from an earlier run stay in the file. */
    server.record = fopen(argv[1], "a");
    if (!server.record) {
        perror(argv[1]);
        return 2;
    }
    server.loop = g_main_loop_new(NULL, FALSE);
    g_unix_signal_add(SIGTERM, on_terminate, &server);
    g_unix_signal_add(SIGINT, on_terminate, &server);
    /* Without queueing, a name that is already taken leads straight to on_name_lost instead of a
       silent wait. */
    guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, server_name, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                 on_bus_acquired, on_name_acquired, on_name_lost, &server, NULL);
    g_main_loop_run(server.loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(server.loop);
    /* Closed only after the loop has ended, since record_notify writes to it from there. */
    fclose(server.record);
    return server.status;
}
