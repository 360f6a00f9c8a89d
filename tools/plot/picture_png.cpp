/*
 * Runs a drawing callback on an offscreen NanoVG surface and turns the pixels into PNG bytes with
 * text chunks added. paintPng calls paint, encodes the result and then passes the bytes through
 * addPngText once per pair, so the chunks keep the order of the list. The surface and its fonts
 * stay in the Painter between calls, and the error string has meaning only after a call has
 * returned false.
 */
#include "picture_png.h"

#include <array>
#include <cmath>

#include "ui/panel/palette.h"
#include "ui/render/png_io.h"
#include "ui/type/fonts.h"

namespace tools {

namespace {

// Pictures stay within what a software GL context handles comfortably.
constexpr int kMaxPixels = 16384;

// The table is built once, on the first call: entry i is byte i after eight shifts with the
// reflected polynomial, so the loop below takes a whole byte per step.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

}  // namespace

bool Painter::paint(float width, float height, float scale, const DrawPicture& draw,
                    std::vector<std::uint8_t>& rgba) {
  const long w = std::lround(width * scale), h = std::lround(height * scale);
  // Written as !(scale > 0) so that a NaN scale is refused too.
  if (!(scale > 0) || w < 1 || h < 1 || w > kMaxPixels || h > kMaxPixels) {
    error_ = "the picture would be " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
    return false;
  }
  // A new size needs a new surface, and the fonts are loaded again with it because NanoVG font
  // handles belong to one context.
  if (!off_.vg() || off_.width() != w || off_.height() != h) {
    if (!off_.create(static_cast<int>(w), static_cast<int>(h))) {
      error_ = off_.error();
      return false;
    }
    fonts_ = liui::loadFonts(off_.vg());
  }
  off_.beginFrame(liui::col(liui::colour::backdrop));
  nvgScale(off_.vg(), scale, scale);
  draw(off_.vg(), fonts_, scale);
  off_.endFrame();
  if (!off_.readRGBA(rgba)) {
    error_ = "could not read the pixels back";
    return false;
  }
  return true;
}

bool Painter::paintPng(float width, float height, float scale, const DrawPicture& draw,
                       const std::vector<std::pair<std::string, std::string>>& text, std::vector<std::uint8_t>& png) {
  std::vector<std::uint8_t> rgba;
  if (!paint(width, height, scale, draw, rgba)) return false;
  if (!liui::encodePng(off_.width(), off_.height(), rgba, png)) {
    error_ = "could not encode the PNG";
    return false;
  }
  for (const auto& [keyword, value] : text) addPngText(png, keyword, value);
  return true;
}

void addPngText(std::vector<std::uint8_t>& png, const std::string& keyword, const std::string& text) {
  if (keyword.empty() || keyword.size() > 79) return;
  // Chunks follow the 8-byte signature: length, type, data, CRC.
  std::size_t at = 8;
  while (at + 8 <= png.size() && std::string(png.begin() + static_cast<long>(at) + 4,
                                             png.begin() + static_cast<long>(at) + 8) != "IDAT") {
    const std::uint32_t len = (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
                              (std::uint32_t{png[at + 2]} << 8) | png[at + 3];
    // 12 is the length, type and CRC around the data: a 13-byte IHDR at 8 moves on to 33.
    at += 12 + len;
  }
  // No IDAT was found, so the bytes stay as they were.
  if (at + 8 > png.size()) return;
  std::vector<std::uint8_t> chunk;
  // The length counts the keyword, the zero separator and the text, but not the type: "RMS" with
  // "-20.3 dB" gives 3 + 1 + 8 = 12.
  putBigEndian(chunk, static_cast<std::uint32_t>(keyword.size() + 1 + text.size()));
  for (char c : std::string("tEXt") + keyword) chunk.push_back(static_cast<std::uint8_t>(c));
  chunk.push_back(0);
  for (char c : text) chunk.push_back(static_cast<std::uint8_t>(c));
  // The CRC covers type and data but not the length, hence the 4 bytes skipped.
  putBigEndian(chunk, crc32(chunk.data() + 4, chunk.size() - 4));
  png.insert(png.begin() + static_cast<long>(at), chunk.begin(), chunk.end());
}

}  // namespace tools
