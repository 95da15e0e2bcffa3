// Watches one column of the X screen and prints it whenever it changes: a line of the monotonic time in
// milliseconds and the column's pixels as RRGGBB. A capture by a program per frame costs tens of
// milliseconds; this reads a few hundred pixels every few milliseconds, so that the moment a page
// covers another is known to within that. Usage: vd_column_watch X Y0 HEIGHT STEP PERIOD_MS (on $DISPLAY).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

double monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: vd_column_watch X Y0 HEIGHT STEP PERIOD_MS\n");
    return 2;
  }
  const int x = std::atoi(argv[1]), y0 = std::atoi(argv[2]), height = std::atoi(argv[3]);
  const int step = std::max(1, std::atoi(argv[4]));
  const long period_ns = std::atol(argv[5]) * 1000000L;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "vd_column_watch: no display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  std::string last, line;
  char hex[8];
  for (;;) {
    XImage* image = XGetImage(display, root, x, y0, 1, static_cast<unsigned>(height), AllPlanes, ZPixmap);
    const double t = monotonic_ms();
    if (!image) return 1;
    line.clear();
    for (int y = 0; y < height; y += step) {
      const unsigned long p = XGetPixel(image, 0, y);
      std::snprintf(hex, sizeof hex, "%06lx", p & 0xffffff);
      line += hex;
    }
    XDestroyImage(image);
    if (line != last) {
      std::printf("%.2f %s\n", t, line.c_str());
      std::fflush(stdout);
      last = line;
    }
    const timespec pause{0, period_ns};
    nanosleep(&pause, nullptr);
  }
}
