/*
 * Makes a square RGBA icon at the requested size: a copy of the built-in pixels at the default
 * size, otherwise a drawing from shapes given as fractions of the side. Each drawn pixel is tested
 * at a grid of sample points, first against the rounded square and then against the bar and the
 * two chevron strokes. The share of samples inside the square becomes alpha, and the prompt's
 * share of those sets the colour.
 */
#include "shell_mark.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "base/default_icon.hpp"

namespace velquor::packaging {

namespace {

struct Rgb {
  double r, g, b;
};
constexpr Rgb kGreen{0x00, 0xff, 0x5a};
constexpr Rgb kNavy{0x0d, 0x17, 0x33};

struct Point {
  double x, y;
};

// The geometry in units of the icon's side, taken from the 16-pixel bitmap:
// the chevron's stroke runs through the centres of its two-pixel steps.
constexpr std::array<Point, 3> kChevron{{{3.0 / 16, 3.5 / 16}, {7.5 / 16, 7.5 / 16}, {3.0 / 16, 11.5 / 16}}};
constexpr double kStrokeHalfWidth = 0.85 / 16;
constexpr double kBarLeft = 8.0 / 16, kBarRight = 15.0 / 16, kBarTop = 11.0 / 16,
                 kBarBottom = 13.0 / 16;
constexpr double kCornerRadius = 1.6 / 16;
constexpr int kSamples = 4;  // per axis, per pixel

double distance_to_segment(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  // Clamping t to the segment's ends gives the strokes round caps and a round joint. The ends must
  // differ, or this divides by zero.
  const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

bool in_background(Point p) {
  // Inside the inner square the point clamps to itself, at distance 0. The corner (0, 0) clamps to
  // (0.1, 0.1), about 0.141 away and beyond the 0.1 radius, so it is outside.
  const double cx = std::clamp(p.x, kCornerRadius, 1 - kCornerRadius);
  const double cy = std::clamp(p.y, kCornerRadius, 1 - kCornerRadius);
  return std::hypot(p.x - cx, p.y - cy) <= kCornerRadius;
}

bool in_prompt(Point p) {
  if (p.x >= kBarLeft && p.x <= kBarRight && p.y >= kBarTop && p.y <= kBarBottom) return true;
  return distance_to_segment(p, kChevron[0], kChevron[1]) <= kStrokeHalfWidth ||
         distance_to_segment(p, kChevron[1], kChevron[2]) <= kStrokeHalfWidth;
}

std::uint8_t channel(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

Image drawn(int size) {
  Image image{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
  const double step = 1.0 / (size * kSamples);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int background = 0, prompt = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Point p{(x * kSamples + sx + 0.5) * step, (y * kSamples + sy + 0.5) * step};
          if (!in_background(p)) continue;
          ++background;
          if (in_prompt(p)) ++prompt;
        }
      }
      std::uint8_t* px = &image.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      // The skip also keeps the division below from a zero count.
      if (background == 0) continue;  // fully transparent
      // Colour is the mix over the covered samples; coverage becomes alpha.
      const double green = static_cast<double>(prompt) / background;
      // With 8 of 16 samples covered and 4 of them prompt, green is 0.5: red is 6.5, rounded to 7,
      // and alpha is 127.5, rounded to 128.
      px[0] = channel(kGreen.r * green + kNavy.r * (1 - green));
      px[1] = channel(kGreen.g * green + kNavy.g * (1 - green));
      px[2] = channel(kGreen.b * green + kNavy.b * (1 - green));
      px[3] = channel(255.0 * background / (kSamples * kSamples));
    }
  }
  return image;
}

}  // namespace

Image shell_mark(int size) {
  if (size == base::kDefaultIconSize) {
    const auto pixels = base::default_icon_rgba();
    return Image{size, std::vector<std::uint8_t>(pixels.begin(), pixels.end())};
  }
  return drawn(size);
}

}  // namespace velquor::packaging
