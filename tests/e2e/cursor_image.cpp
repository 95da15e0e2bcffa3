// Says what the X server shows as the pointer, from the XFixes cursor image:
//   cursor_image   prints "blank" when every pixel of the image is transparent, else "shown" with the
//                  image's size and a digest of its pixels, which tells one shape from another.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cursor_image: no X display\n");
    return 2;
  }
  int event_base = 0;
  int error_base = 0;
  if (!XFixesQueryExtension(display, &event_base, &error_base)) {
    std::fprintf(stderr, "cursor_image: no XFixes\n");
    return 2;
  }
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (!image) {
    std::fprintf(stderr, "cursor_image: no cursor image\n");
    return 2;
  }
  bool blank = true;
  std::uint64_t digest = 1469598103934665603ull;
  for (int i = 0; i < image->width * image->height; ++i) {
    blank = blank && image->pixels[i] == 0;
    digest = (digest ^ static_cast<std::uint32_t>(image->pixels[i])) * 1099511628211ull;
  }
  if (blank)
    std::printf("blank\n");
  else
    std::printf("shown %dx%d %016llx\n", image->width, image->height, static_cast<unsigned long long>(digest));
  XFree(image);
  XCloseDisplay(display);
  return 0;
}
