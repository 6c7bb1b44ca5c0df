// Process entry: the shell runs everything on the GTK platform.
#include "common/startup_timeline.h"
#include "platform/gtk/gtk_platform.h"
#include "shell/build_config.h"
#include "shell/startup.h"

int main() {
  if (ph::generated::startupTimeline()) ph::timeline::enable();
  ph::timeline::mark("main");
  return ph::shell::run(ph::platform::gtk::createPlatform);
}
