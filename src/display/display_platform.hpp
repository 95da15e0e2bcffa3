#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "display/backend.hpp"

namespace vd::shell {

// A view of one window: the display page's, or one of the content views that show the configured page.
using ViewId = std::uint32_t;
inline constexpr ViewId kPageView = 0;

// How a content view loads the configured address anew.
enum class LoadWay {
  Reload,        // it shows that address: reloaded as a browser reloads, subresources revalidated
  ResetAddress,  // it shows another address of the same origin: its address is set back, then reloaded
  Fresh,         // anything else: the address loaded, its document asked of the server
};

// Why a load of the configured page did not come to the screen.
struct LoadFailure {
  // Cancelled: another navigation took the load's place (the page's own, say); nothing to tell.
  enum class Kind { Refused, Dns, Tls, Http, Timeout, Network, Failed, Cancelled };
  Kind kind = Kind::Failed;
  int status = 0;    // the HTTP status, for Http
  std::string text;  // the platform's words, for the log
};

// What a content view's top-level document looks like now, for telling when a page loaded unseen is
// ready to be seen.
struct Structure {
  bool known = false;                         // its web process could tell
  std::uint64_t elements = 0;                 // the elements its document holds
  std::chrono::milliseconds since_change{0};  // since an element was last added to it or removed
};

// The primitives the display needs of one window's platform. Main thread; none of them calls back
// into the Display before it returns.
class DisplayPlatform {
 public:
  // Loads the display page afresh in its view, coming up as `mode` says.
  virtual void load_page(StartMode mode) = 0;
  // Hands one Escape press to the display page. `answered(taken)` runs once its web process has run the
  // handing-over: taken is false when no document of the page was there to take it. Never runs while
  // that process is stuck.
  virtual void escape_to_page(std::function<void(bool taken)> answered) = 0;
  // A new content view in a web process that is not the display page's, laid over the display page but
  // not yet covering it: it loads and draws unseen.
  virtual ViewId create_content_view() = 0;
  virtual void destroy_content_view(ViewId view) = 0;
  // Starts a new content view's web process ahead of its first load, on an empty document that is told
  // of nowhere.
  virtual void warm(ViewId view) = 0;
  // The view seen in the window: a content view covers it and takes the focus, and the display page's
  // view is then not drawn at all; kPageView shows the display page.
  virtual void cover(ViewId view) = 0;
  virtual void load(ViewId view, const std::string& uri, LoadWay way) = 0;
  virtual void stop_loading(ViewId view) = 0;
  // Runs a harmless script in the view's web process; `answered` runs once the process answered.
  virtual void ping(ViewId view, std::function<void()> answered) = 0;
  // The memory a content view's web process holds, in KiB (0 when it cannot be told), once it answered.
  virtual void measure(ViewId view, std::function<void(std::uint64_t kib)> measured) = 0;
  // How the view's document is built now, once its web process answered.
  virtual void structure(ViewId view, std::function<void(Structure)> told) = 0;
  // The scale every content view's page is drawn at, those made later too.
  virtual void zoom(double level) = 0;
  // Ends the view's web process; web_process_ended follows.
  virtual void end_web_process(ViewId view) = 0;
  virtual void hide_pointer(bool hidden) = 0;
  // Keeps the screen from blanking while held.
  virtual void hold_screen(bool held) = 0;

 protected:
  ~DisplayPlatform() = default;
};

}  // namespace vd::shell
