// The yardstick for the shell's start-up and memory: the least a GTK 4 +
// WebKitGTK 6.0 program does to show one page in a window of the shell's size.
//
//   vanto_minimal_webkit [--fetch-per-line] URL [PEM HOST]
//
// With PEM and HOST it trusts that certificate for that host, as a test build
// of the shell trusts its compiled-in one. With --fetch-per-line, each line on
// standard input makes the page POST that line to /auth/desktop/exchange, as
// the shell's exchange script does: the engine's own time from a script handed
// in to its request at the service, the floor of a link's delivery.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

static const char* page_url;
static const char* pem_path;
static const char* pem_host;
static gboolean fetch_per_line;
static GtkWidget* page_view;

static gboolean on_input(GIOChannel* input, GIOCondition condition, gpointer unused) {
    (void)condition;
    (void)unused;
    gchar* line = NULL;
    gsize length = 0;
    if (g_io_channel_read_line(input, &line, &length, NULL, NULL) != G_IO_STATUS_NORMAL) return G_SOURCE_REMOVE;
    g_strchomp(line);
    gchar* script = g_strdup_printf("fetch('/auth/desktop/exchange', { method: 'POST', body: '%s' })", line);
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(page_view), script, -1, NULL, NULL, NULL, NULL, NULL);
    g_free(script);
    g_free(line);
    return G_SOURCE_CONTINUE;
}

static void on_activate(GtkApplication* app, gpointer unused) {
    (void)unused;
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    GtkWidget* view = webkit_web_view_new();
    if (pem_path != NULL) {
        GError* error = NULL;
        GTlsCertificate* certificate = g_tls_certificate_new_from_file(pem_path, &error);
        if (certificate == NULL) {
            g_printerr("%s\n", error->message);
            exit(1);
        }
        webkit_network_session_allow_tls_certificate_for_host(
            webkit_web_view_get_network_session(WEBKIT_WEB_VIEW(view)), certificate, pem_host);
        g_object_unref(certificate);
    }
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page_url);
    if (fetch_per_line) {
        page_view = view;
        GIOChannel* input = g_io_channel_unix_new(0);
        g_io_add_watch(input, G_IO_IN | G_IO_HUP, on_input, NULL);
        g_io_channel_unref(input);
    }
}

int main(int argc, char** argv) {
    if (argc > 1 && g_strcmp0(argv[1], "--fetch-per-line") == 0) {
        fetch_per_line = TRUE;
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    if (argc != 2 && argc != 4) {
        g_printerr("usage: %s [--fetch-per-line] URL [PEM HOST]\n", argv[0]);
        return 2;
    }
    page_url = argv[1];
    if (argc == 4) {
        pem_path = argv[2];
        pem_host = argv[3];
    }
    GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(on_activate), NULL);
    const int status = g_application_run(G_APPLICATION(app), 0, NULL);
    g_object_unref(app);
    return status;
}
