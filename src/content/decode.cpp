#include "content/decode.hpp"

#include <brotli/decode.h>

#include <memory>
#include <string>

namespace vd::content {
namespace {

struct DecoderFree {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

Result<std::vector<unsigned char>> corrupt(const Asset& asset, std::string_view why) {
  return Result<std::vector<unsigned char>>::failure("cannot decode " + std::string(asset.key) + ": " +
                                                     std::string(why));
}

}  // namespace

Result<std::vector<unsigned char>> decode(const Asset& asset) {
  std::unique_ptr<BrotliDecoderState, DecoderFree> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return corrupt(asset, "out of memory");

  std::vector<unsigned char> out;
  const std::uint8_t* next_in = asset.data;
  std::size_t avail_in = asset.size;
  for (;;) {
    const std::size_t chunk = out.size() < 65536 ? 65536 : out.size();
    const std::size_t used = out.size();
    out.resize(used + chunk);
    std::uint8_t* next_out = out.data() + used;
    std::size_t avail_out = chunk;
    const auto r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.resize(used + chunk - avail_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0) return corrupt(asset, "data after the end of the stream");
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return corrupt(asset, "truncated stream");
      case BROTLI_DECODER_RESULT_ERROR:
        return corrupt(asset, BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
  }
}

}  // namespace vd::content
