// The monitors a saved window geometry is checked against.
#include "platform/gtk/gtk_internal.h"

namespace ph::platform::gtk {

std::vector<Platform::MonitorArea> GtkPlatformImpl::monitorAreas() const {
  std::vector<MonitorArea> areas;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return areas;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    // The work area: the monitor less the desktop's panels (the whole
    // monitor where the window manager names none).
    GdkRectangle a;
    gdk_monitor_get_workarea(monitor, &a);
    areas.push_back({double(a.x), double(a.y), double(a.width), double(a.height)});
  }
  return areas;
}

}  // namespace ph::platform::gtk
