#include "app/run.h"
#include "shell/gtk/gtk_platform.h"

int main(int argc, char** argv) {
    vanto::shell::gtk::GtkPlatform platform(argc, argv);
    vanto::app::run(platform);
}
