#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "display/screen_power.hpp"

namespace vd::shell {

// One HDMI-CEC adapter's device node, as the kernel's CEC interface offers it (linux/cec.h).
class CecNode {
 public:
  virtual ~CecNode() = default;
  // One ioctl on the node: 0, or the errno it failed with.
  virtual int control(unsigned long request, void* argument) = 0;
};

using CecOpen = std::function<Result<std::unique_ptr<CecNode>>(const std::string& path)>;
using CecPaths = std::function<std::vector<std::string>()>;

// The adapters' nodes on this box, /dev/cec*, in order.
std::vector<std::string> cec_paths();
// Opens a node for sending, in blocking mode: a message is sent when its ioctl returns.
Result<std::unique_ptr<CecNode>> open_cec_node(const std::string& path);

// The television itself to standby over HDMI-CEC, with no daemon: Standby to the TV; at wake Image View
// On to the TV and Active Source, with our physical address, to all. Where the adapter has no logical
// address yet, a playback device's is claimed first. The first adapter that works is the one used.
class CecPower final : public PowerWay {
 public:
  explicit CecPower(CecPaths paths = cec_paths, CecOpen open = open_cec_node);

  std::string_view name() const override { return "HDMI-CEC"; }
  bool present() override { return !paths_().empty(); }
  Status sleep() override;
  Status wake() override;

 private:
  CecPaths paths_;
  CecOpen open_;
  // The adapter that took the television to standby, kept for its wake.
  std::string used_;
};

}  // namespace vd::shell
