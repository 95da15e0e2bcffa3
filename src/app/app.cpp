#include "app/app.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "bridge/page_bridge.hpp"
#include "content/answer.hpp"
#include "content/asset_set.hpp"
#include "display/cec_power.hpp"
#include "display/screenshot.hpp"
#include "display/web_memory.hpp"
#include "display/zoom.hpp"

namespace vd::shell {

App::App(config::Context context, std::vector<std::unique_ptr<Service>> services, CommandHandler handler)
    : context_(std::move(context)),
      events_(main_queue_),
      bridge_(context_.acl, std::move(handler)),
      services_(std::move(services)),
      secret_(make_bridge_secret()) {
  for (auto& service : services_) bridge_.add_service(service.get());
  for (const auto& problem : switches_.problems) std::cerr << "vellmark: " << problem << std::endl;
}

App::~App() {
  // Exit work belongs to a loop that ran (see shutdown); queued tasks still refer to the services.
  tasks_.drain();
  resources_.clear();
}

void App::attach(Backend& backend) {
  backend_ = &backend;
  main_queue_.set_waker([&backend] { backend.wake(); });
  events_.set_delivery(
      [&backend](const std::string& webview, const std::string& script) { backend.eval(webview, script); });
}

Status App::setup() {
  for (auto& service : services_) {
    auto status = service->setup(*this);
    if (!status)
      return failure("the service " + std::string(service->name()) + " failed to initialise: " + status.error());
  }
  return success();
}

content::Response App::answer_content(std::string_view uri) const { return content::answer(*context_.assets, uri); }

std::vector<std::string> App::page_scripts(StartMode start) const {
  std::vector<std::string> scripts{page_bridge_script(secret_, content::kPageOrigin, start)};
  for (const auto& service : services_) {
    for (auto& script : service->page_scripts()) scripts.push_back(std::move(script));
  }
  return scripts;
}

std::string App::page_message_prefix() const { return shell::page_message_prefix(secret_); }

void App::page_message(std::string_view text, PageSource from, std::function<void(std::string)> answer) {
  auto message = parse_page_message(text, secret_);
  if (!message) {
    // Unsigned: from a frame or a document that never got the bridge. Nothing is done for it.
    answer(encode_outcome(Outcome::error("refused")));
    return;
  }
  if (!message->console_level.empty()) {
    std::string level = message->console_level;
    for (auto& c : level) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::cout << "CONSOLE " << level << " " << message->console_text << std::endl;
    answer(encode_outcome(Outcome::success(nullptr)));
    return;
  }
  const auto kind = is_page_origin(from.uri, content::kPageOrigin) ? OriginKind::Local : OriginKind::Remote;
  if (message->display || message->content) {
    Display* display = kind == OriginKind::Local ? this->display(from.window) : nullptr;
    if (!display) {
      answer(encode_outcome(Outcome::error("refused")));
    } else if (message->display) {
      display->page_display(*message->display);
      answer(encode_outcome(Outcome::success(nullptr)));
    } else {
      display->page_content(
          std::move(*message->content), std::chrono::milliseconds(message->period_ms),
          [answer = std::move(answer)](Json outcome) { answer(encode_outcome(Outcome::success(std::move(outcome)))); });
    }
    return;
  }
  CallContext caller{std::move(from.window), std::move(from.webview), {kind, std::move(from.uri)}};
  // Replies may be settled on a worker thread; the page only ever hears them on the main thread. The
  // answer may hold the platform's objects, so it moves into the posted work and is released there
  // too, never with the last copy of the reply on a worker.
  Reply reply([queue = &main_queue_, answer = std::move(answer)](Outcome outcome) mutable {
    queue->post([answer = std::exchange(answer, nullptr), text = encode_outcome(outcome)] { answer(text); });
  });
  bridge_.dispatch(std::move(message->name), std::move(message->payload), std::move(caller), std::move(reply));
}

namespace {

// The rules of the content view's renewal, as the switches set them (README, "Left alone for weeks").
RenewalRules renewal_rules(const Switches& switches) {
  RenewalRules rules;
  rules.budget_kib = switches.budget.mib * 1024;
  if (switches.fresh_view_every_tick) rules.fresh_tick_gap = std::chrono::milliseconds(0);
  if (switches.ready_quiet) rules.structure_quiet = *switches.ready_quiet;
  return rules;
}

}  // namespace

Display& App::open_display(const std::string& window, DisplayPlatform& platform) {
  auto& display = displays_[window];
  display = std::make_unique<Display>(platform, clock_, std::cerr, renewal_rules(switches_));
  if (address_at_start_) display->load_ahead(address_at_start_());
  display->set_zoom(zoom_);
  // Made with the first window, so that only the display that runs, never a second start, tells anything.
  if (!health_) {
    const auto& identity = context_.config.identity;
    const std::string file = status_file_path(identity.identifier);
    // Every start comes up with the screen on, also after a run that ended while it was off.
    const std::string left = screen_left_off(file, static_cast<long>(getpid()));
    if (!left.empty()) screen_power().wake_left(left);
    health_ = std::make_unique<Health>(clock_, notifier_.get(), file, identity.version, std::cerr);
    health_window_ = window;
  }
  if (window == health_window_) {
    display->on_status([health = health_.get()](const DisplayStatus& status) { health->update(status); });
    health_->update(display->status());
  }
  return *display;
}

void App::remote_action(std::string_view name, const std::string& text) {
  if (name == "switch-on" || name == "switch-off") {
    for (auto& [window, display] : displays_) display->remote_switch(name == "switch-on");
  } else if (name == "reload") {
    for (auto& [window, display] : displays_) display->reload_now();
  } else if (name == "next") {
    for (auto& [window, display] : displays_) display->next_now();
  } else if (name == "screenshot") {
    std::string window;
    for (const auto& definition : context_.config.windows) {
      if (displays_.contains(definition.label)) {
        window = definition.label;
        break;
      }
    }
    auto saved = save_screenshot(text, [&]() -> Result<std::string> {
      if (window.empty()) return Result<std::string>::failure("no window is open");
      return backend_->window_png(window);
    });
    if (!saved) std::cerr << screenshot_failure_line(text, saved.error()) << std::endl;
  } else if (name == "screen-off" || name == "screen-on") {
    screen(name == "screen-off");
  } else if (name == "zoom") {
    const Zoom zoom = zoom_text(text);
    if (!zoom.problem.empty()) {
      std::cerr << "vellmark: the remote action zoom is refused: " << zoom.problem << std::endl;
    } else if (setting_writer_) {
      setting_writer_("zoom", zoom.level);
    }
  }
}

void App::settings_heard(const Json& entries) {
  const auto found = entries.find("zoom");
  const Zoom zoom = zoom_setting(found == entries.end() ? nullptr : &*found);
  // Once until it changes: every push of the same file would say it again.
  if (zoom.problem != zoom_told_ && !zoom.problem.empty()) std::cerr << "vellmark: " << zoom.problem << std::endl;
  zoom_told_ = zoom.problem;
  zoom_ = zoom.level;
  for (auto& [window, display] : displays_) display->set_zoom(zoom_);
}

ScreenPower& App::screen_power() {
  if (!screen_power_) {
    // The television's own switch first: it saves the most, and wakes the same way from any source.
    std::vector<std::unique_ptr<PowerWay>> ways;
    ways.push_back(std::make_unique<CecPower>());
    for (auto& way : backend_->power_ways()) ways.push_back(std::move(way));
    screen_power_ = std::make_unique<ScreenPower>(std::move(ways), std::cerr);
  }
  return *screen_power_;
}

void App::screen(bool off) {
  if (off == screen_power().state().off) return;
  // Black before the output sleeps, and until it is awake: nothing of the page shows on a screen that
  // wakes by itself, or while it takes its time.
  if (off) {
    backend_->black_screen(true);
    for (auto& [window, display] : displays_) display->screen_asleep(true);
    screen_power_->off();
  } else {
    screen_power_->on();
    backend_->black_screen(false);
    for (auto& [window, display] : displays_) display->screen_asleep(false);
  }
  if (health_) health_->screen(screen_power_->state());
}

Display* App::display(const std::string& window) {
  auto it = displays_.find(window);
  return it == displays_.end() ? nullptr : it->second.get();
}

void App::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  // A quit leaves the screen on, as the next start comes up; the windows are gone already.
  if (screen_power_) screen_power_->on();
  if (health_) health_->stop();
  tasks_.drain();
  for (auto& service : services_) service->on_exit();
}

void App::handed_over() {
  if (notifier_) notifier_->notify("READY=1\nSTATUS=handed over to the display already running in this session");
}

}  // namespace vd::shell
