/*
 * Decodes a whole Brotli stream in one call into a buffer of the asset's recorded size, and turns
 * every mismatch between stream and record into a failure that names the asset.
 */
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
  // Frees the decoder on every return below, and also when allocating the body throws.
  std::unique_ptr<BrotliDecoderState, DecoderFree> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return corrupt(asset, "out of memory");

  // The body is made at its final size once: growing it while decoding costs more than the decoding.
  std::vector<unsigned char> out(asset.decoded_size);
  const std::uint8_t* next_in = asset.data;
  std::size_t avail_in = asset.size;
  std::uint8_t* next_out = out.data();
  std::size_t avail_out = out.size();
  // Moves both pointers and lowers both counts, so what is left in avail_in and avail_out tells
  // the cases below how the sizes compare.
  const auto r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
  switch (r) {
    case BROTLI_DECODER_RESULT_SUCCESS:
      if (avail_in != 0) return corrupt(asset, "data after the end of the stream");
      // With 100 bytes recorded and 90 decoded, avail_out is 10 here: the zeroed tail must not
      // pass as content.
      if (avail_out != 0) return corrupt(asset, "shorter than its recorded size");
      return out;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
      return corrupt(asset, "longer than its recorded size");
    case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      return corrupt(asset, "truncated stream");
    case BROTLI_DECODER_RESULT_ERROR:
      break;
  }
  return corrupt(asset, BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
}

}  // namespace vd::content
