/*
 * Checks how a page address is turned into a response from the embedded assets, and how damaged
 * assets are reported. The fixture compresses a few small bodies, describes them as assets and
 * builds a set from them; the answer tests then send addresses through that set and read status,
 * type and body. The remaining tests call the decoder and the set's constructor directly, to reach
 * errors the fixture's mostly valid data does not cause.
 */
#include "content/answer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/decode.hpp"
#include "embed/asset_tree.hpp"

namespace vd::content {
namespace {

std::vector<unsigned char> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A small asset set: each body is its own key, so an answer names the entry it came from.
class AnswerTest : public ::testing::Test {
 protected:
  struct Entry {
    std::string key;
    std::string type;
    std::vector<unsigned char> stream;
  };

  void SetUp() override {
    // The keys must stay in ascending byte order, because the set refuses unsorted ones. A new
    // entry goes in its sorted place, before the corrupt one added last.
    for (const auto& [key, type] : std::vector<std::pair<std::string, std::string>>{
             {"/assets/a b.css", "text/css"},
             {"/assets/index-o3wc61Wt.js", "text/javascript"},
             {"/docs/index.html", "text/html"},
             {"/index.html", "text/html"},
             {"/page.html", "text/html"},
             {"/vite.svg", "image/svg+xml"},
         }) {
      entries_.push_back({key, type, embed::compress(bytes(key))});
    }
    // The key is valid and sorts last, so the set accepts it; the fault shows up when the body is
    // decoded.
    entries_.push_back({"/zz-corrupt.js", "text/javascript", bytes("definitely not brotli")});
    // Assets hold raw pointers into these streams, so they are made once the entries are complete,
    // and the entries must not change afterwards.
    for (const auto& e : entries_) {
      // The last value is the decoded size. It equals the key's length because the body is the key
      // itself.
      assets_.push_back({e.key, e.type, e.stream.data(), e.stream.size(), bytes(e.key).size()});
    }
    set_ = std::make_unique<AssetSet>(assets_, std::vector<std::string>{});
  }

  // Declared before the assets and the set, and so destroyed after them: the streams outlive what
  // points to them.
  std::vector<Entry> entries_;
  std::vector<Asset> assets_;
  std::unique_ptr<AssetSet> set_;
};

TEST_F(AnswerTest, LookupAndFallbackRules) {
  const struct {
    std::string uri;
    std::string served_key;
    std::string type;
  } cases[] = {
      {"vellmark://localhost", "/index.html", "text/html"},
      {"vellmark://localhost/", "/index.html", "text/html"},
      {"vellmark://localhost/index.html", "/index.html", "text/html"},
      {"vellmark://localhost/assets/index-o3wc61Wt.js?v=1", "/assets/index-o3wc61Wt.js", "text/javascript"},
      {"vellmark://localhost/assets/index-o3wc61Wt.js#x", "/assets/index-o3wc61Wt.js", "text/javascript"},
      {"vellmark://localhost/vite.svg/", "/vite.svg", "image/svg+xml"},
      {"vellmark://localhost/settings", "/index.html", "text/html"},
      {"vellmark://localhost/assets/images/x.png", "/index.html", "text/html"},
      {"vellmark://localhost/INDEX.HTML", "/index.html", "text/html"},
      {"vellmark://localhost/assets/a%20b.css", "/assets/a b.css", "text/css"},
      {"vellmark://localhost/docs", "/docs/index.html", "text/html"},
      {"vellmark://localhost/docs/", "/docs/index.html", "text/html"},
      {"vellmark://localhost/page", "/page.html", "text/html"},
      // The query is cut before the path is taken, even when it holds a known path.
      {"vellmark://localhost?/vite.svg", "/index.html", "text/html"},
      // A path that does not percent-decode is a miss.
      {"vellmark://localhost/vite%zz.svg", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const Response r = answer(*set_, c.uri);
    // Unknown paths such as "/settings" also get 200, since they fall back to the index page; a
    // miss is visible in the body, not in the status.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, c.type);
    EXPECT_EQ(std::string(r.body.begin(), r.body.end()), c.served_key);
  }
}

TEST_F(AnswerTest, CorruptStreamIs500WithEmptyBody) {
  // The key is found, so the fallback to the index page does not apply: a broken asset is an
  // error, not a miss.
  const Response r = answer(*set_, "vellmark://localhost/zz-corrupt.js");
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(r.body.empty());
}

TEST(Decode, RejectsDamagedStreams) {
  // The body is 5000 repeated characters plus the 4 of "tail", which gives the 5004 used as its
  // recorded size.
  const auto stream = embed::compress(bytes(std::string(5000, 'x') + "tail"));
  std::vector<unsigned char> truncated(stream.begin(), stream.end() - 2);
  std::vector<unsigned char> trailing = stream;
  trailing.push_back(0);

  constexpr std::size_t kSize = 5004;
  // The undamaged stream decodes with the same size, so the failures below come from the single
  // change made in each case.
  EXPECT_TRUE(decode({"/ok", "", stream.data(), stream.size(), kSize}).ok());
  struct Case {
    const char* label;
    const std::vector<unsigned char>* stream;
    std::size_t size;
  };
  // Both the stream's end and the size must be exact. One extra byte after a complete stream is
  // refused, and so is a recorded size of 5003 or 5005.
  const Case cases[] = {
      {"truncated", &truncated, kSize},
      {"trailing bytes", &trailing, kSize},
      {"longer than recorded", &stream, kSize - 1},
      {"shorter than recorded", &stream, kSize + 1},
  };
  for (const auto& c : cases) {
    const auto r = decode({"/damaged", "", c.stream->data(), c.stream->size(), c.size});
    ASSERT_FALSE(r.ok()) << c.label;
    // The message must contain the asset's key, so that a failure can be traced to its entry.
    EXPECT_NE(r.error().find("/damaged"), std::string::npos) << r.error();
  }
}

TEST(AssetSetTest, RefusesUnsortedKeys) {
  // The null streams do no harm here, as the constructor is expected to throw because of the keys.
  // Equal neighbours are refused too, so the order must be strictly ascending.
  const Asset unsorted[] = {{"/b", "", nullptr, 0}, {"/a", "", nullptr, 0}};
  const Asset duplicate[] = {{"/a", "", nullptr, 0}, {"/a", "", nullptr, 0}};
  EXPECT_THROW(AssetSet(unsorted, {}), std::invalid_argument);
  EXPECT_THROW(AssetSet(duplicate, {}), std::invalid_argument);
}

}  // namespace
}  // namespace vd::content
