// Hot paths of the host: answering the content scheme, the permission check and a settings save.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "config/acl.hpp"
#include "config/permission_table.hpp"
#include "content/answer.hpp"
#include "content/asset_set.hpp"
#include "store/store.hpp"
#include "store/store_format.hpp"

namespace {

using vd::content::Asset;

// Times answer() as a whole for one asset; set against bare_decode for the same asset, it shows
// what the host adds to the decoding. The address is joined before the loop, so that is not
// measured.
void answer_key(benchmark::State& state, const Asset* asset) {
  const auto& assets = vd::content::embedded_assets();
  const std::string uri = std::string(vd::content::kPageOrigin) + std::string(asset->key);
  for (auto _ : state) {
    auto response = vd::content::answer(assets, uri);
    benchmark::DoNotOptimize(response.body.data());
    if (response.status != 200) state.SkipWithError("not answered with 200");
  }
}

// The floor: the decoder told the output size up front, one call, into a fresh buffer.
void bare_decode(benchmark::State& state, const Asset* asset) {
  const std::size_t size = asset->decoded_size;
  for (auto _ : state) {
    // Plain new[] leaves the bytes unset; make_unique would zero them first and add that to the
    // measured time.
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[size]);
    // Capacity going in, bytes written coming out, so it is set afresh for each call.
    std::size_t out_size = size;
    const auto r = BrotliDecoderDecompress(asset->size, asset->data, &out_size, out.get());
    benchmark::DoNotOptimize(out.get());
    if (r != BROTLI_DECODER_RESULT_SUCCESS || out_size != size) state.SkipWithError("bare decode failed");
  }
  state.counters["decoded_bytes"] = static_cast<double>(size);
}

// Built on the first call and shared by both permission runs. permission_check calls it ahead of
// its loop, so construction stays out of the timing.
const vd::config::PermissionAuthority& authority() {
  static const vd::config::PermissionAuthority acl(vd::config::page_grants(), {}, {}, vd::config::global_scopes());
  return acl;
}

void permission_check(benchmark::State& state, std::string key) {
  const auto& acl = authority();
  const vd::config::Origin origin{vd::config::OriginKind::Local, std::string(vd::content::kPageOrigin) + "/"};
  for (auto _ : state) {
    auto grants = acl.check(key, "main", "main", origin);
    benchmark::DoNotOptimize(grants);
  }
}

// Two booleans, two strings and an integer, so an encoding meets three kinds of value.
vd::store::Entries five_settings() {
  return vd::store::Entries{{"autostart", true},
                            {"intervalMin", "5"},
                            {"intervalTime", 300000},
                            {"power", false},
                            {"url", "http://127.0.0.1:8080/page"}};
}

void store_encode(benchmark::State& state) {
  const auto entries = five_settings();
  for (auto _ : state) benchmark::DoNotOptimize(vd::store::encode_store(entries));
}

// A full save: encode, write beside the target, flush, rename, flush the directory.
void store_save(benchmark::State& state) {
  // mkdtemp overwrites the X's in place and returns this same buffer, so it must be a writable
  // array that outlives dir.
  char tmpl[] = "/tmp/vd-bench-store-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (dir == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  vd::store::Store store(std::string(dir) + "/store.json", std::nullopt, {});
  for (const auto& [key, value] : five_settings()) store.set(key, value);
  for (auto _ : state) {
    auto status = store.write();
    if (!status) state.SkipWithError(status.error().c_str());
  }
  // A failed write is reported without leaving the function, so the directory is removed in that
  // case too.
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  // Registered at run time because the names come from the assets: a key of /a.js would give
  // answer/a.js and bare_decode/a.js. The runs keep a pointer to the asset, which must stay valid
  // until they are done.
  for (const Asset& asset : vd::content::embedded_assets().entries()) {
    const std::string key(asset.key);
    benchmark::RegisterBenchmark(("answer" + key).c_str(), answer_key, &asset);
    benchmark::RegisterBenchmark(("bare_decode" + key).c_str(), bare_decode, &asset);
  }
  benchmark::RegisterBenchmark("acl_check/granted", permission_check, std::string("plugin:store|get"));
  benchmark::RegisterBenchmark("acl_check/refused", permission_check, std::string("plugin:store|no_such"));
  benchmark::RegisterBenchmark("store_encode/five_settings", store_encode);
  benchmark::RegisterBenchmark("store_save/five_settings", store_save);
  // Takes the library's own flags out of argc and argv; whatever remains is reported as
  // unrecognised and ends the program with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
