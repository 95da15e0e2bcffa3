// Says whether the X server's screen saver is on now: "on", "off", or "disabled".
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "saver_state: no X display\n");
    return 2;
  }
  int event_base = 0;
  int error_base = 0;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  // Evaluated left to right: the state is queried only once the info block exists and the
  // extension has answered. One message covers a failure of any of the three.
  if (!info || !XScreenSaverQueryExtension(display, &event_base, &error_base) ||
      !XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) {
    std::fprintf(stderr, "saver_state: no MIT-SCREEN-SAVER\n");
    return 2;
  }
  // The state is a snapshot from the query above; no event is awaited.
  std::puts(info->state == ScreenSaverOn ? "on" : info->state == ScreenSaverOff ? "off" : "disabled");
  XFree(info);
  XCloseDisplay(display);
  return 0;
}
