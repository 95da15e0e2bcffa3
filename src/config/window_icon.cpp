#include "config/window_icon.hpp"

#include <algorithm>
#include <cmath>

namespace vd::config {
namespace {

constexpr Rgba kGreen{0x00, 0xa6, 0x5a, 0xff};
constexpr Rgba kWhite{0xff, 0xff, 0xff, 0xff};
constexpr double kCorner = 6.0;

// Coverage of the rounded square at the pixel centre (x, y), anti-aliased at the corners.
double square_coverage(double x, double y) {
  const double lo = kCorner;
  const double hi = kIconSize - kCorner;
  const double dx = x < lo ? lo - x : (x > hi ? x - hi : 0.0);
  const double dy = y < lo ? lo - y : (y > hi ? y - hi : 0.0);
  return std::clamp(kCorner + 0.5 - std::hypot(dx, dy), 0.0, 1.0);
}

// The board: a frame two pixels wide, with a short stand and foot below it.
bool on_board(int x, int y) {
  const bool in_outer = x >= 7 && x <= 24 && y >= 8 && y <= 21;
  const bool in_inner = x >= 9 && x <= 22 && y >= 10 && y <= 19;
  const bool stand = x >= 15 && x <= 16 && y >= 22 && y <= 23;
  const bool foot = x >= 11 && x <= 20 && y >= 24 && y <= 25;
  return (in_outer && !in_inner) || stand || foot;
}

}  // namespace

WindowIcon make_window_icon() {
  WindowIcon icon{kIconSize, kIconSize, {}};
  for (int y = 0; y < static_cast<int>(kIconSize); ++y) {
    for (int x = 0; x < static_cast<int>(kIconSize); ++x) {
      const Rgba c = on_board(x, y) ? kWhite : kGreen;
      const double alpha = square_coverage(x + 0.5, y + 0.5);
      auto* px = &icon.rgba[(static_cast<std::size_t>(y) * kIconSize + static_cast<std::size_t>(x)) * 4];
      px[0] = c.r;
      px[1] = c.g;
      px[2] = c.b;
      px[3] = static_cast<std::uint8_t>(std::lround(alpha * c.a));
    }
  }
  return icon;
}

}  // namespace vd::config
