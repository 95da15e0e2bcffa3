// Drags files onto an X window the way a file manager does (the XDND protocol), for the drop test:
//   xdnd_drop WINDOW-ID X Y drop|leave URI...
// X and Y are relative to the window. Ends with 0 once the target has finished (or was left).
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// main fills these in before the first message goes out; the functions below read them instead of
// taking parameters.
Display* display;
Window source;
Window target;
std::string uri_list;

Atom atom(const char* name) { return XInternAtom(display, name, False); }

// Sends one XDND client message to the target. The first data word is the source window in every
// message sent here, so callers pass only the other four. The flush is needed because Xlib would
// otherwise hold the request in its buffer.
void send(const char* type, long l1, long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = display;
  event.xclient.window = target;
  event.xclient.message_type = atom(type);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(source);
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

void answer_selection(const XSelectionRequestEvent& request) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  // None tells the requestor that the conversion failed. It stays for a target that is neither of
  // the two below, and gives way to the property's name once the data has been stored there.
  reply.xselection.property = None;
  if (request.target == atom("text/uri-list")) {
    XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(uri_list.data()), static_cast<int>(uri_list.size()));
    reply.xselection.property = request.property;
  } else if (request.target == atom("TARGETS")) {
    Atom targets[] = {atom("text/uri-list")};
    // Xlib reads format 32 data as an array of longs, even where a long has 64 bits; Atom is an
    // unsigned long, so the array can go as it is.
    XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets), 1);
    reply.xselection.property = request.property;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  XFlush(display);
}

// Serves the data until a client message of `type` arrives, or the time is up.
bool wait_for(const char* type, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == SelectionRequest) answer_selection(event.xselectionrequest);
      // Other events are read and dropped, while those queued behind the awaited message stay for
      // the next call.
      if (event.type == ClientMessage && event.xclient.message_type == atom(type)) return true;
    }
    struct timespec pause {
      0, 5 * 1000 * 1000
    };
    nanosleep(&pause, nullptr);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: xdnd_drop WINDOW-ID X Y drop|leave URI...\n");
    return 2;
  }
  display = XOpenDisplay(nullptr);
  if (!display) return 2;
  // Base 0 takes the window id in decimal or, with 0x in front, in hexadecimal.
  target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  int x = std::atoi(argv[2]);
  int y = std::atoi(argv[3]);
  bool drop = std::strcmp(argv[4], "drop") == 0;
  // In text/uri-list every line ends with CR LF, the last one too.
  for (int i = 5; i < argc; ++i) uri_list += std::string(argv[i]) + "\r\n";

  source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  // Owned before XdndEnter, since the target may ask for the data as soon as it knows of the drag.
  XSetSelectionOwner(display, atom("XdndSelection"), source, CurrentTime);
  Window child;
  int root_x = 0, root_y = 0;
  XTranslateCoordinates(display, target, DefaultRootWindow(display), x, y, &root_x, &root_y, &child);

  // The top byte offers protocol version 5. The lowest bit is clear, which says that the types,
  // three at most, are all in this message; here it is one.
  send("XdndEnter", 5L << 24, static_cast<long>(atom("text/uri-list")), 0, 0);
  for (int step = 0; step < 3; ++step) {
    // XDND wants root coordinates, x in the high 16 bits and y in the low ones: from 100,50 step 1
    // sends 101 << 16 | 51. Each step moves one pixel right and down, and the next position waits
    // for the answer to the last.
    send("XdndPosition", 0, ((root_x + step) << 16) | (root_y + step), CurrentTime,
         static_cast<long>(atom("XdndActionCopy")));
    if (!wait_for("XdndStatus", 5000)) {
      std::fprintf(stderr, "no XdndStatus from the target\n");
      return 1;
    }
  }
  if (!drop) {
    send("XdndLeave", 0, 0, 0, 0);
    // Waits until the server has handled the message, before the exit closes the connection.
    XSync(display, False);
    return 0;
  }
  send("XdndDrop", 0, CurrentTime, 0, 0);
  // The source has to live on here: wait_for also answers the target's requests for the URIs,
  // which could not be served after an exit.
  if (!wait_for("XdndFinished", 5000)) {
    std::fprintf(stderr, "no XdndFinished from the target\n");
    return 1;
  }
  return 0;
}
