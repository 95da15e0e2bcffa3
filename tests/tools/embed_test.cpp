/*
 * Checks the asset embedding from three sides. The fixture writes a small site to a temporary
 * folder; one test calls compress_tree() on it directly, and others run the built embed_assets
 * program as a child process and look at its exit status and output file. The last test reads the
 * set generated from a fixed fixture site at build time. Streams are checked by decoding them and
 * comparing the result with the file on disk.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/answer.hpp"
#include "content/decode.hpp"
#include "embed/asset_tree.hpp"

namespace vd::embed {
namespace {
namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A decode error comes back as text in angle brackets, so a failed comparison prints the reason
// instead of throwing.
std::string decoded(const std::string& key, const std::vector<unsigned char>& stream, std::size_t size) {
  const auto r = content::decode({key, "", stream.data(), stream.size(), size});
  return r ? std::string(r->begin(), r->end()) : "<" + r.error() + ">";
}

// WBITS from the stream header (RFC 7932, 9.1).
int window_bits(const std::vector<unsigned char>& s) {
  // The header is read from the lowest bit up. For a first byte of 0x0B, bit 0 is set and the next
  // three bits give n = 5, so the result is 17 + 5 = 22. Only when n is 0 do bits 4 to 6 decide.
  // An empty stream makes at(0) throw.
  const unsigned bits = s.at(0) | (s.size() > 1 ? s[1] << 8 : 0);
  if ((bits & 1) == 0) return 16;
  if (const unsigned n = (bits >> 1) & 7; n != 0) return 17 + static_cast<int>(n);
  const unsigned m = (bits >> 4) & 7;
  return m == 0 ? 17 : 8 + static_cast<int>(m);
}

class EmbedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char* dir = g_dir_make_tmp("vd-embed-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    tmp_ = dir;
    g_free(dir);
    site_ = tmp_ / "dist";
    // The entries cover upper-case names and extensions, nested folders, an empty file and NUL
    // bytes, which need the explicit length 4 because a plain literal would end at the first one.
    files_ = {
        {"/B.css", "b{}"},
        {"/assets/app-x1.js", "abc"},
        {"/assets/Font-Reg.TTF", std::string(3000, '\x7f')},
        {"/deep/er/data.bin", std::string("\0\1\2\3", 4)},
        {"/empty.json", ""},
        {"/index.html", "<!doctype html>"},
        {"/logo.png", "png"},
        {"/vite.svg", "<svg/>"},
        {"/font.woff2", "w"},
    };
    // The leading slash is cut off because joining a path with an absolute one would drop site_
    // and write to the filesystem root.
    for (const auto& [key, text] : files_) write(site_ / key.substr(1), text);
  }
  void TearDown() override { fs::remove_all(tmp_); }

  // Runs the real embed_assets; returns its exit status.
  int run_tool(const std::vector<std::string>& args) {
    // The array only borrows the strings of args, which outlive the synchronous call, and it must
    // end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(VD_EMBED_ASSETS)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int status = -1;
    GError* error = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    const bool spawned =
        g_spawn_sync(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, nullptr, &status, &error);
    if (!spawned) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return -1;
    }
    // GLib fills in a raw wait status, not an exit code, so it has to be unpacked. A child ended
    // by a signal gives -1, which no exit code can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path tmp_;
  fs::path site_;
  std::vector<std::pair<std::string, std::string>> files_;
};

TEST_F(EmbedTest, CompressesEveryFileInKeyOrder) {
  const auto tree = compress_tree(site_);
  ASSERT_TRUE(tree.ok()) << tree.error();

  // The order is by byte value, so upper case comes first: "/B.css" leads, and "Font-Reg.TTF"
  // precedes "app-x1.js". The upper-case extension must still find its type.
  const std::vector<std::pair<std::string, std::string>> expected_types = {
      {"/B.css", "text/css"},
      {"/assets/Font-Reg.TTF", "application/font-sfnt"},
      {"/assets/app-x1.js", "text/javascript"},
      {"/deep/er/data.bin", "application/octet-stream"},
      {"/empty.json", "application/json"},
      {"/font.woff2", "font/woff2"},
      {"/index.html", "text/html"},
      {"/logo.png", "image/png"},
      {"/vite.svg", "image/svg+xml"},
  };
  ASSERT_EQ(tree->assets.size(), expected_types.size());
  for (std::size_t i = 0; i < expected_types.size(); ++i) {
    const auto& a = tree->assets[i];
    SCOPED_TRACE(a.key);
    EXPECT_EQ(a.key, expected_types[i].first);
    EXPECT_EQ(a.content_type, expected_types[i].second);
    // The window stays at kWindowBits whatever the input size, even for the empty file.
    EXPECT_EQ(window_bits(a.stream), 22);
    const auto original = read(site_ / a.key.substr(1));
    EXPECT_EQ(a.size, original.size());
    EXPECT_EQ(decoded(a.key, a.stream, a.size), original);
  }
  // SHA-256("abc"), the standard test vector.
  EXPECT_EQ(tree->csp_hashes, std::vector<std::string>{"'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"});
}

TEST_F(EmbedTest, ToolRewritesOutputOnlyWhenItChanges) {
  const fs::path out = tmp_ / "assets_generated.cpp";
  ASSERT_EQ(run_tool({site_.string(), out.string()}), 0);
  const std::string first = read(out);
  EXPECT_NE(first.find("embedded_assets"), std::string::npos);

  // Moving the time stamp back an hour makes a rewrite visible even if both runs fall within one
  // tick of the file clock.
  const auto old_time = fs::last_write_time(out) - std::chrono::hours(1);
  fs::last_write_time(out, old_time);
  ASSERT_EQ(run_tool({site_.string(), out.string()}), 0);
  EXPECT_EQ(fs::last_write_time(out), old_time);

  write(site_ / "index.html", "<!doctype html><p>changed</p>");
  ASSERT_EQ(run_tool({site_.string(), out.string()}), 0);
  EXPECT_NE(read(out), first);
}

TEST_F(EmbedTest, ToolFailsOnMissingDirectory) {
  EXPECT_FALSE(compress_tree(tmp_ / "nothing").ok());
  EXPECT_NE(run_tool({(tmp_ / "nothing").string(), (tmp_ / "out.cpp").string()}), 0);
  // The program stops at the failed walk, before it touches the output path.
  EXPECT_FALSE(fs::exists(tmp_ / "out.cpp"));
}

// The fixture site under tests/content/site went through embed_assets at build time.
TEST(GeneratedSource, ServesTheFixtureSite) {
  const auto& set = content::embedded_assets();
  std::vector<std::string> keys;
  for (const auto& a : set.entries()) {
    keys.emplace_back(a.key);
    const auto body = content::decode(a);
    ASSERT_TRUE(body.ok()) << body.error();
    EXPECT_EQ(std::string(body->begin(), body->end()), read(fs::path(VD_FIXTURE_SITE) / a.key.substr(1))) << a.key;
  }
  // The entries must come in ascending key order, and the single .js file among them accounts for
  // the one hash below.
  EXPECT_EQ(keys, (std::vector<std::string>{"/assets/app-Zq3x9Ab-.js", "/docs/index.html", "/index.html"}));
  EXPECT_EQ(set.csp_hashes().size(), 1u);

  // A request for the bare page origin must be answered with the index page.
  const auto index = content::answer(set, content::kPageOrigin);
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(std::string(index.body.begin(), index.body.end()), read(fs::path(VD_FIXTURE_SITE) / "index.html"));
}

}  // namespace
}  // namespace vd::embed
