#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "bridge/page_channel.hpp"
#include "config/app_config.hpp"
#include "content/answer.hpp"
#include "display/screen_power.hpp"
#include "display/switches.hpp"

namespace vd::shell {

class Display;
class DisplayPlatform;

// The contract between the shell and a platform backend. A backend is one folder under src/ that
// implements Backend and defines make_backend(); CMake's VD_BACKEND names the folder.

// What the operator's tools may ask of a running display from outside it: the platform offers each under
// its name (on Linux as an application action on the session bus, for `gapplication action`), with one
// parameter as `takes` says, handed to the host as text. Quitting is the application's own quit action, as
// Ctrl+Q.
struct RemoteAction {
  enum class Takes { Nothing, Text, Number };
  std::string_view name;
  Takes takes;
};
inline constexpr RemoteAction kRemoteActions[] = {
    {"switch-on", RemoteAction::Takes::Nothing},
    {"switch-off", RemoteAction::Takes::Nothing},
    {"reload", RemoteAction::Takes::Nothing},
    {"next", RemoteAction::Takes::Nothing},        // the next of several pages in turn, now
    {"screenshot", RemoteAction::Takes::Text},     // an absolute path for the PNG
    {"zoom", RemoteAction::Takes::Number},         // the scale pages are drawn at, saved in the settings
    {"screen-off", RemoteAction::Takes::Nothing},  // the screen's output to sleep (ScreenPower)
    {"screen-on", RemoteAction::Takes::Nothing},
};

// Told once at start when the platform has no session bus to register the application on.
inline constexpr std::string_view kNoSessionBus =
    "vellmark: no session bus: this display runs unregistered, a second start opens a second display, and "
    "remote actions cannot reach it";
// Told by a second start in the same session before it exits.
inline constexpr std::string_view kHandedOver =
    "vellmark: a display runs already in this session; its window is brought to the front";

// Where a page message comes from: the window, its web view, and the web view's current address.
struct PageSource {
  std::string window;
  std::string webview;
  std::string uri;
};

// Everything a backend may call on the host. Main thread only, unless a method says otherwise.
class Host {
 public:
  // The windows to open (those with `create`), the identity for the menu, the window icon.
  virtual const config::AppConfig& config() const = 0;
  // The environment's switches, read once at start.
  virtual const Switches& switches() const = 0;
  // Any thread: the answer to one request on the content scheme, content::kScheme.
  virtual content::Response answer_content(std::string_view uri) const = 0;
  // The scripts for every top-level document, to run at document start in this order; the page
  // bridge tells the page `start`.
  virtual std::vector<std::string> page_scripts(StartMode start) const = 0;
  // What every message of the page bridge begins with. A backend refuses a message that does not, or
  // that is longer than kMaxPageMessage, before it converts it.
  virtual std::string page_message_prefix() const = 0;
  // One message from a page's bridge channel; a message that is not text comes as empty text, which is
  // refused. `answer` is called exactly once, on the main thread, and released there.
  virtual void page_message(std::string_view text, PageSource from, std::function<void(std::string)> answer) = 0;
  // A web view committed a new document: the old one's callbacks are gone.
  virtual void document_committed(std::string_view webview) = 0;
  // An application event for the page's listeners that the platform raises (things dropped on a window).
  virtual void emit_event(std::string event, Json payload) = 0;
  // Runs the work other threads handed to the main thread; the backend calls it after wake().
  virtual void drain_main_queue() = 0;
  // A window opened: the display's state for it, which drives `platform` and hears its events until
  // close_display. The platform outlives it.
  virtual Display& open_display(const std::string& window, DisplayPlatform& platform) = 0;
  virtual void close_display(const std::string& window) = 0;
  // One of kRemoteActions, asked from outside; `text` is its parameter, empty for those without one.
  virtual void remote_action(std::string_view name, const std::string& text) = 0;

 protected:
  ~Host() = default;
};

// The process's exit status when the application cannot start, whatever the reason.
inline constexpr int kStartupFailure = 101;

// How the platform's run ended.
struct RunOutcome {
  // Handed: a display already ran in this session and was asked to show its window; nothing ran here.
  enum class Kind { Quit, BuildFailed, SetupFailed, Handed };
  Kind kind = Kind::Quit;
  int status = 0;
  std::string error;
};

// Everything the host may ask of a backend: display, menu, windows, web views, the content scheme and the
// event loop; what a window's display needs of it is DisplayPlatform (shell/display.hpp). GTK and WebKit
// objects are made and released on the main thread only.
class Backend {
 public:
  virtual ~Backend() = default;
  // Builds the platform application, enters the event loop on this (the main) thread, opens the
  // configured windows once the loop runs, and returns when the loop has ended.
  virtual RunOutcome run(Host& host) = 0;
  // Any thread: have Host::drain_main_queue() called on the main thread soon, never inline.
  virtual void wake() = 0;
  // Main thread: run a script in the top-level document of a display page's web view.
  virtual void eval(const std::string& webview, const std::string& script) = 0;
  // Any thread, may block: open an address with the desktop's default application.
  virtual Status open_uri(const std::string& uri) = 0;
  // Any thread, may block: show an existing file or folder in the desktop's file manager.
  virtual Status reveal_item(const std::string& path) = 0;
  // Main thread: a PNG of what the window shows, at its size; it may run the loop until the next frame.
  virtual Result<std::string> window_png(const std::string& window) {
    (void)window;
    return Result<std::string>::failure("this platform cannot render a window");
  }
  // Main thread, once the windows are open: the ways this platform has of putting the screen's output to
  // sleep, in the order they are to be tried.
  virtual std::vector<std::unique_ptr<PowerWay>> power_ways() { return {}; }
  // Main thread: every window black, the pointer hidden over it, while the screen is off; a key press or
  // a click there then only wakes the screen (the remote action screen-on) and goes nowhere else.
  virtual void black_screen(bool black) { (void)black; }
};

// The platform backend, defined by the folder VD_BACKEND names. Made before any thread starts, since it may
// set the environment.
std::unique_ptr<Backend> make_backend();

}  // namespace vd::shell
