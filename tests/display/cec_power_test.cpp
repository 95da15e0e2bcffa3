// HDMI-CEC against a fake adapter: the exact messages the television gets for off and on, the logical
// address claimed where none is, and the adapters that cannot do it.
#include "display/cec_power.hpp"

#include <gtest/gtest.h>
#include <linux/cec.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vd::shell::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What one adapter is, and what it was sent; it outlives the nodes opened on it.
struct Adapter {
  __u16 physical = 0x1000;                      // 1.0.0.0: the television's first input
  std::uint8_t logical = CEC_LOG_ADDR_INVALID;  // none until claimed
  std::uint8_t claims = 4;                      // what the kernel finds free for a playback device
  std::uint32_t tx_status = CEC_TX_STATUS_OK;
  int open_error = 0;
  std::vector<Bytes> sent;
  std::vector<cec_log_addrs> claimed;
};

class FakeNode final : public CecNode {
 public:
  explicit FakeNode(Adapter& adapter) : a_(adapter) {}
  int control(unsigned long request, void* argument) override {
    switch (request) {
      case CEC_ADAP_G_PHYS_ADDR:
        *static_cast<__u16*>(argument) = a_.physical;
        return 0;
      case CEC_ADAP_G_LOG_ADDRS: {
        auto* addresses = static_cast<cec_log_addrs*>(argument);
        *addresses = {};
        if (a_.logical != CEC_LOG_ADDR_INVALID) {
          addresses->num_log_addrs = 1;
          addresses->log_addr[0] = a_.logical;
        }
        return 0;
      }
      case CEC_ADAP_S_LOG_ADDRS: {
        auto* addresses = static_cast<cec_log_addrs*>(argument);
        a_.claimed.push_back(*addresses);
        a_.logical = a_.claims;
        addresses->log_addr[0] = a_.claims;
        return 0;
      }
      case CEC_TRANSMIT: {
        auto* message = static_cast<cec_msg*>(argument);
        a_.sent.emplace_back(message->msg, message->msg + message->len);
        message->tx_status = a_.tx_status;
        return 0;
      }
    }
    return ENOTTY;
  }

 private:
  Adapter& a_;
};

struct Box {
  std::map<std::string, Adapter> adapters;
  CecPower power{[this] {
                   std::vector<std::string> paths;
                   for (const auto& [path, adapter] : adapters) paths.push_back(path);
                   return paths;
                 },
                 [this](const std::string& path) -> Result<std::unique_ptr<CecNode>> {
                   Adapter& adapter = adapters.at(path);
                   if (adapter.open_error)
                     return Result<std::unique_ptr<CecNode>>::failure(
                         path + " could not be opened: " + std::strerror(adapter.open_error));
                   return std::unique_ptr<CecNode>(std::make_unique<FakeNode>(adapter));
                 }};
};

TEST(CecPower, StandbyToTheTelevisionAndAtTheWakeImageViewOnAndActiveSourceFromAClaimedPlaybackAddress) {
  Box box;
  box.adapters["/dev/cec0"];
  EXPECT_TRUE(box.power.present());
  ASSERT_TRUE(box.power.sleep());
  Adapter& adapter = box.adapters["/dev/cec0"];
  ASSERT_EQ(adapter.claimed.size(), 1u) << "an adapter nobody configured gets a logical address";
  EXPECT_EQ(adapter.claimed[0].num_log_addrs, 1);
  EXPECT_EQ(adapter.claimed[0].log_addr_type[0], CEC_LOG_ADDR_TYPE_PLAYBACK);
  EXPECT_EQ(adapter.claimed[0].primary_device_type[0], CEC_OP_PRIM_DEVTYPE_PLAYBACK);
  EXPECT_STREQ(adapter.claimed[0].osd_name, "Vellmark");
  // From playback device 4 to the TV (0): Standby.
  EXPECT_EQ(adapter.sent, (std::vector<Bytes>{{0x40, 0x36}}));

  adapter.sent.clear();
  ASSERT_TRUE(box.power.wake());
  // Image View On to the TV, then Active Source to all (15) with the physical address 1.0.0.0.
  EXPECT_EQ(adapter.sent, (std::vector<Bytes>{{0x40, 0x04}, {0x4f, 0x82, 0x10, 0x00}}));
  EXPECT_EQ(adapter.claimed.size(), 1u) << "the address claimed once stays the adapter's";
}

TEST(CecPower, AnAdapterConfiguredAlreadySendsFromItsOwnAddress) {
  Box box;
  Adapter& adapter = box.adapters["/dev/cec0"];
  adapter.logical = 8;
  adapter.physical = 0x2100;
  ASSERT_TRUE(box.power.sleep());
  ASSERT_TRUE(box.power.wake());
  EXPECT_TRUE(adapter.claimed.empty());
  EXPECT_EQ(adapter.sent, (std::vector<Bytes>{{0x80, 0x36}, {0x80, 0x04}, {0x8f, 0x82, 0x21, 0x00}}));
}

TEST(CecPower, AdaptersThatCannotDoItAreSaidAndTheNextOneIsTried) {
  const struct {
    const char* name;
    void (*make)(Adapter&);
    std::string error;
  } cases[] = {
      {"no permission", [](Adapter& a) { a.open_error = EACCES; }, "/dev/cec0 could not be opened: Permission denied"},
      {"nothing on the cable", [](Adapter& a) { a.physical = CEC_PHYS_ADDR_INVALID; },
       "/dev/cec0: no television is connected to it"},
      {"the television does not answer", [](Adapter& a) { a.tx_status = CEC_TX_STATUS_NACK; },
       "/dev/cec0: the television did not acknowledge it"},
      {"the adapter could not send", [](Adapter& a) { a.tx_status = CEC_TX_STATUS_ERROR; },
       "/dev/cec0: the message was not sent (transmit status 16)"},
  };
  for (const auto& c : cases) {
    Box alone;
    c.make(alone.adapters["/dev/cec0"]);
    const Status slept = alone.power.sleep();
    ASSERT_FALSE(slept) << c.name;
    EXPECT_EQ(slept.error(), c.error) << c.name;

    // With a second adapter that works, that one takes the television to standby and wakes it.
    Box two;
    c.make(two.adapters["/dev/cec0"]);
    two.adapters["/dev/cec1"];
    ASSERT_TRUE(two.power.sleep()) << c.name;
    ASSERT_TRUE(two.power.wake()) << c.name;
    EXPECT_EQ(two.adapters["/dev/cec1"].sent.size(), 3u) << c.name;
  }
  Box none;
  EXPECT_FALSE(none.power.present()) << "no /dev/cec*: the way is missing, not failing";
}

}  // namespace
}  // namespace vd::shell::test
