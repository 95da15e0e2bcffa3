/*
 * Drives a television through the kernel's CEC ioctls. sleep() tries the adapters in order until
 * one delivers Standby and keeps its path for wake(), which relies on a sleep() that succeeded.
 * Both get a Sender from ready() and pass it to send(), so a node stays open for one exchange only
 * and the addresses are read anew each time.
 */
#include "display/cec_power.hpp"

#include <fcntl.h>
#include <glob.h>
#include <linux/cec.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace vd::shell {

namespace {

class FileNode final : public CecNode {
 public:
  explicit FileNode(int fd) : fd_(fd) {}
  ~FileNode() override { ::close(fd_); }
  int control(unsigned long request, void* argument) override {
    int done;
    // A signal can interrupt a blocking ioctl, which says nothing about the adapter, so the call
    // is repeated.
    do {
      done = ::ioctl(fd_, request, argument);
    } while (done < 0 && errno == EINTR);
    return done < 0 ? errno : 0;
  }

 private:
  int fd_;
};

std::string errno_text(int error) { return std::strerror(error); }

// An adapter ready to send: its physical address, and the logical address we send from.
struct Sender {
  std::unique_ptr<CecNode> node;
  std::uint16_t physical = CEC_PHYS_ADDR_INVALID;
  std::uint8_t logical = CEC_LOG_ADDR_INVALID;
};

// The physical address comes first because an adapter without one cannot claim a logical address.
// Each early return destroys the node, which closes it.
Result<Sender> ready(const std::string& path, const CecOpen& open) {
  auto opened = open(path);
  if (!opened) return Result<Sender>::failure(opened.error());
  Sender sender{std::move(*opened)};
  __u16 physical = CEC_PHYS_ADDR_INVALID;
  if (int error = sender.node->control(CEC_ADAP_G_PHYS_ADDR, &physical))
    return Result<Sender>::failure(path + ": its physical address could not be read: " + errno_text(error));
  // Without one the adapter sees no television: nothing at the other end of the cable, or no EDID.
  if (physical == CEC_PHYS_ADDR_INVALID) return Result<Sender>::failure(path + ": no television is connected to it");
  sender.physical = physical;
  cec_log_addrs addresses{};
  if (int error = sender.node->control(CEC_ADAP_G_LOG_ADDRS, &addresses))
    return Result<Sender>::failure(path + ": its logical addresses could not be read: " + errno_text(error));
  if (addresses.num_log_addrs == 0) {
    // Nobody has configured the adapter: it becomes a playback device, as a media player is.
    addresses = {};
    addresses.cec_version = CEC_OP_CEC_VERSION_1_4;
    addresses.vendor_id = CEC_VENDOR_ID_NONE;
    addresses.num_log_addrs = 1;
    // The struct was just zeroed, so leaving out the last byte keeps the name terminated.
    std::strncpy(addresses.osd_name, "Vellmark", sizeof addresses.osd_name - 1);
    addresses.primary_device_type[0] = CEC_OP_PRIM_DEVTYPE_PLAYBACK;
    addresses.log_addr_type[0] = CEC_LOG_ADDR_TYPE_PLAYBACK;
    addresses.all_device_types[0] = CEC_OP_ALL_DEVTYPE_PLAYBACK;
    if (int error = sender.node->control(CEC_ADAP_S_LOG_ADDRS, &addresses))
      return Result<Sender>::failure(path + ": no logical address could be claimed: " + errno_text(error));
  }
  // Serves both cases: the claiming ioctl writes its result back into the same struct.
  sender.logical = addresses.log_addr[0];
  if (sender.logical == CEC_LOG_ADDR_INVALID)
    return Result<Sender>::failure(path + ": no logical address could be claimed");
  return sender;
}

// cec_msg_init writes the header byte, sender in the high half and receiver in the low, and sets
// the length to 1. Standby from logical address 4 to the television at 0 thus goes out as 0x40
// 0x36.
Status send(Sender& sender, std::uint8_t to, std::initializer_list<std::uint8_t> body) {
  cec_msg message{};
  cec_msg_init(&message, sender.logical, to);
  for (std::uint8_t byte : body) message.msg[message.len++] = byte;
  if (int error = sender.node->control(CEC_TRANSMIT, &message))
    return failure("a message could not be sent: " + errno_text(error));
  // The status is a set of flags: a message that got through on a retry may still carry an earlier
  // try's NACK, so OK is tested first.
  if (message.tx_status & CEC_TX_STATUS_OK) return success();
  if (message.tx_status & CEC_TX_STATUS_NACK) return failure("the television did not acknowledge it");
  return failure("the message was not sent (transmit status " + std::to_string(message.tx_status) + ")");
}

}  // namespace

std::vector<std::string> cec_paths() {
  std::vector<std::string> paths;
  glob_t found{};
  if (::glob("/dev/cec*", 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
  }
  ::globfree(&found);
  return paths;
}

Result<std::unique_ptr<CecNode>> open_cec_node(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return Result<std::unique_ptr<CecNode>>::failure(path + " could not be opened: " + errno_text(errno));
  return std::unique_ptr<CecNode>(std::make_unique<FileNode>(fd));
}

CecPower::CecPower(CecPaths paths, CecOpen open) : paths_(std::move(paths)), open_(std::move(open)) {}

Status CecPower::sleep() {
  std::string failed;
  for (const auto& path : paths_()) {
    auto sender = ready(path, open_);
    Status sent = sender ? send(*sender, CEC_LOG_ADDR_TV, {CEC_MSG_STANDBY}) : failure(sender.error());
    if (sent) {
      used_ = path;
      return success();
    }
    // Errors from ready() already name the path; those from send() do not, so it is added only
    // when there was a sender.
    failed += (failed.empty() ? "" : "; ") + (sender ? path + ": " : std::string()) + sent.error();
  }
  return failure(failed);
}

Status CecPower::wake() {
  auto sender = ready(used_, open_);
  if (!sender) return failure(sender.error());
  auto viewed = send(*sender, CEC_LOG_ADDR_TV, {CEC_MSG_IMAGE_VIEW_ON});
  if (!viewed) return viewed;
  // The television switches to our input; one that woke on its last input hears which that is.
  return send(*sender, CEC_LOG_ADDR_BROADCAST,
              {CEC_MSG_ACTIVE_SOURCE, static_cast<std::uint8_t>(sender->physical >> 8),
               static_cast<std::uint8_t>(sender->physical & 0xff)});
}

}  // namespace vd::shell
