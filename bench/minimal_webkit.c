// The yardstick for the shell's start-up and memory: the least a GTK 4 +
// WebKitGTK 6.0 program does to show one page in a window of the shell's size.
//
//   vanto_minimal_webkit URL [PEM HOST]
//
// With PEM and HOST it trusts that certificate for that host, as a test build
// of the shell trusts its compiled-in one.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

static const char* page_url;
static const char* pem_path;
static const char* pem_host;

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
}

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        g_printerr("usage: %s URL [PEM HOST]\n", argv[0]);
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
