#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_bridge.hpp"
#include "bridge/events.hpp"
#include "bridge/resources.hpp"
#include "bridge/service.hpp"
#include "config/context.hpp"
#include "display/backend.hpp"
#include "display/display.hpp"
#include "display/health.hpp"
#include "display/notify.hpp"
#include "display/screen_power.hpp"
#include "sys/clock.hpp"
#include "sys/main_queue.hpp"
#include "sys/task_runtime.hpp"

namespace vd::shell {

// The running application: the context, the services and what they share. Owned by the shell; the
// backend sees it only as the Host, a service only as the ServiceHost.
class App final : public Host, public ServiceHost {
 public:
  // `services` in the order they are set up, the shell's own among them (the builder puts those first).
  App(config::Context context, std::vector<std::unique_ptr<Service>> services, CommandHandler handler);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const config::AppConfig& config() const override { return context_.config; }
  const Switches& switches() const override { return switches_; }
  const content::AssetSet& assets() const { return *context_.assets; }
  const config::PermissionAuthority& acl() const { return context_.acl; }
  ResourceTable& resources() override { return resources_; }
  Events& events() override { return events_; }
  TaskRuntime& tasks() override { return tasks_; }
  MainQueue& main_queue() override { return main_queue_; }
  Status open_uri(const std::string& uri) override { return backend_->open_uri(uri); }
  Status reveal_item(const std::string& path) override { return backend_->reveal_item(path); }
  const CommandBridge& bridge() const { return bridge_; }

  // Connects the platform; must come before `setup`.
  void attach(Backend& backend);
  // Where a display, as it opens, learns the address its settings switch it on with at start.
  void address_at_start(std::function<std::string()> source) { address_at_start_ = std::move(source); }
  // How a remote action sets one entry of the page's settings and saves them.
  using SettingWriter = std::function<void(std::string key, Json value)>;
  void setting_writer(SettingWriter writer) { setting_writer_ = std::move(writer); }
  // Main thread: the page's settings as read (at start, after a push, after a remote action's write).
  // The host reads one of them itself, the zoom.
  void settings_heard(const Json& entries) override;
  // Initialises every service in registration order; the first failure ends the build.
  Status setup();

  // Host: what the backend asks for.
  content::Response answer_content(std::string_view uri) const override;
  // The page bridge first, then the services' own.
  std::vector<std::string> page_scripts(StartMode start) const override;
  std::string page_message_prefix() const override;
  // The caller's origin comes from `from.uri`, the web view's current address.
  void page_message(std::string_view text, PageSource from, std::function<void(std::string)> answer) override;
  void document_committed(std::string_view webview) override { events_.forget_webview(webview); }
  void drain_main_queue() override { main_queue_.drain(); }
  void emit_event(std::string event, Json payload) override { events_.emit(std::move(event), std::move(payload)); }
  Display& open_display(const std::string& window, DisplayPlatform& platform) override;
  void close_display(const std::string& window) override { displays_.erase(window); }
  // Switches act on every display, a reload too; a screenshot is of the first configured window open.
  void remote_action(std::string_view name, const std::string& text) override;
  // The screen's output to sleep or awake, for every window.
  void screen(bool off);
  // Made at first use, once the platform's windows are there.
  ScreenPower& screen_power();
  // The display of a window, or null.
  Display* display(const std::string& window);

  // Main thread, once the event loop has ended: lets queued work finish, then the services' exit work.
  void shutdown();
  // Instead of a run: another display of this session was asked to show its window. A service manager
  // that started this one hears that it is done, so that it does not start it again and again.
  void handed_over();

 private:
  config::Context context_;
  Switches switches_ = read_switches();
  MainQueue main_queue_;
  TaskRuntime tasks_;
  ResourceTable resources_;
  Events events_;
  CommandBridge bridge_;
  std::vector<std::unique_ptr<Service>> services_;
  Backend* backend_ = nullptr;
  std::shared_ptr<Clock> clock_ = main_loop_clock();
  std::map<std::string, std::unique_ptr<Display>, std::less<>> displays_;
  std::function<std::string()> address_at_start_;
  SettingWriter setting_writer_;
  double zoom_ = 1;
  std::string zoom_told_;  // the last refused zoom named on standard error
  std::unique_ptr<ScreenPower> screen_power_;
  std::unique_ptr<Notifier> notifier_ = service_manager_notifier();
  // What is told of the first display opened, the configuration's main window.
  std::unique_ptr<Health> health_;
  std::string health_window_;
  std::string secret_;
  bool shut_down_ = false;
};

}  // namespace vd::shell
