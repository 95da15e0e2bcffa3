/*
 * Keeps a set of shortcut strings that the page adds to, removes from and asks about; no key is
 * bound here. handle() picks the command, and for changes list() first turns the argument into
 * strings, so the set is touched only once the whole argument has been accepted.
 */
#include "bridge/services/global_shortcut.hpp"

#include <algorithm>
#include <set>

namespace vd::shell {

namespace {

class GlobalShortcut final : public Service {
 public:
  explicit GlobalShortcut(std::vector<std::string> shortcuts) : registered_(shortcuts.begin(), shortcuts.end()) {}
  std::string_view name() const override { return "global-shortcut"; }

  bool handle(Invocation& call) override {
    if (call.command == "is_registered") {
      auto shortcut = call.args().string("shortcut");
      // A bad argument still returns true: the command was recognised and its reply has been used.
      if (!shortcut) return call.reply.reject(shortcut.error()), true;
      call.reply.resolve(registered_.count(*shortcut) != 0);
    } else if (call.command == "register" || call.command == "unregister") {
      auto shortcuts = list(call);
      if (!shortcuts) return call.reply.reject(shortcuts.error()), true;
      for (const auto& s : *shortcuts) {
        if (call.command == "register")
          registered_.insert(s);
        else
          registered_.erase(s);
      }
      // Inserting a shortcut already held, or erasing one that is not, resolves too.
      call.reply.resolve(nullptr);
    } else {
      return false;
    }
    return true;
  }

 private:
  static Result<std::vector<std::string>> list(const Invocation& call) {
    using R = Result<std::vector<std::string>>;
    auto value = call.args().value("shortcuts");
    if (!value) return R::failure(value.error());
    std::vector<std::string> out;
    auto take = [&](const Json& v) {
      if (!v.is_string() || v.get_ref<const std::string&>().empty()) return false;
      out.push_back(v.get<std::string>());
      return true;
    };
    // Takes one string or an array of them. An empty array passes and changes nothing, while one
    // empty or non-string entry fails the whole list.
    bool ok = value->is_array() ? std::all_of(value->begin(), value->end(), take) : take(*value);
    if (!ok) return R::failure(call.args().mismatch("shortcuts", *value, "a list of shortcuts").error());
    return out;
  }

  std::set<std::string> registered_;  // main thread only, like every handle()
};

}  // namespace

std::unique_ptr<Service> make_global_shortcut(std::vector<std::string> shortcuts) {
  return std::make_unique<GlobalShortcut>(std::move(shortcuts));
}

}  // namespace vd::shell
