#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "display/content_host.hpp"

namespace vd::shell {

// A content view that loads the configured address unseen, to take the shown view's place once its
// page is ready (a renewal, a tick in a fresh view): loaded, reloaded once unseen to revalidate what the
// load took from the cache, and its document built. Made anew for each view.
class FreshView final : public ContentViewState {
 public:
  // Ready: its document's elements settled for kStructureQuiet and nearly as many as the shown page's
  // (a single-page application's first drawing is its splash, which holds few), looked at every
  // kReadyPoll; it is shown as it is kReadyMost after its load at the latest.
  static constexpr std::chrono::milliseconds kStructureQuiet = shell::kStructureQuiet;
  static constexpr std::chrono::milliseconds kReadyPoll{250};
  static constexpr std::chrono::milliseconds kReadyMost{10000};
  // Whether a page loaded unseen whose document is `fresh` is ready, against the shown page's elements
  // (0 when unknown), its count of elements having held for `quiet`.
  static bool ready_to_show(const Structure& fresh, std::uint64_t shown_elements,
                            std::chrono::milliseconds quiet = kStructureQuiet);

  // To load `page`, for `why`; `old_kib` is what the shown view's process held. Its
  // document is compared with the shown page's, or with `elements` when given (another page's, shown
  // before: the shown page's count says nothing of it; 0 when it was never seen).
  FreshView(ContentHost& host, ViewId view, std::string why, std::uint64_t old_kib, std::string page,
            std::optional<std::uint64_t> elements = std::nullopt);

  // Starts its load. Apart from the making, since the platform tells the load's first events (its
  // address) while the load is asked for, and they must find this view's state where it is kept.
  void start();

  const std::string& why() const { return why_; }
  const std::string& page() const { return page_; }
  // The elements its document held when last looked at.
  std::uint64_t elements() const { return elements_; }
  std::uint64_t old_kib() const { return old_kib_; }
  // A tick while it loads is its load too.
  void add(Answer answer) { load_.answers.push_back(std::move(answer)); }
  // It has drawn and waits only for the moment to be shown.
  bool revealing() const { return reveal_ != nullptr; }
  // Its load, as it is, for a view that takes over from it.
  ContentLoad take_load() { return std::move(load_); }

  // The program ends its web process for `why`, once.
  bool end(const std::string& why);
  bool running() const { return ending_.empty(); }
  // How an end of its process the platform told as `why` is told.
  std::string why_ended(const std::string& why) const;

  bool response(int status) override { return load_.take_response(status); }
  void committed() override;
  void finished() override;
  void failed(LoadFailure failure) override;
  void strayed() override;

 private:
  void loaded();
  void await_ready();
  void poll();

  ContentHost& host_;
  const std::string why_;
  const std::uint64_t old_kib_;
  const std::string page_;
  const std::optional<std::uint64_t> compared_with_;
  std::uint64_t elements_ = 0;
  ContentLoad load_;
  std::unique_ptr<Clock::Timer> reveal_;
  std::string ending_;
  // Its reload after its first load, which revalidates what that took from the cache.
  bool revalidating_ = false;
  // Once loaded, until its page is ready: the shown page's elements, and the next look.
  bool readying_ = false;
  std::uint64_t shown_elements_ = 0;
  std::unique_ptr<Clock::Timer> ready_by_;
  std::unique_ptr<Clock::Timer> poll_;
};

}  // namespace vd::shell
