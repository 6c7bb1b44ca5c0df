// Process entry: the shell runs everything on the GTK platform.
#include "platform/gtk/gtk_platform.h"
#include "shell/startup.h"

int main() { return ph::shell::run(ph::platform::gtk::createPlatform); }
