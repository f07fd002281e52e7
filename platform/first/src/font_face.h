// TrueType text for the GUI and printer-text stand-ins, over FreeType.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace first {

// Host path of a platform font path: the file under the sim root, or for the
// terminal's own font name a system font that covers Persian; "" if none.
std::string font_host_path(const char* platform_path);

class Font {
 public:
  // nullptr when the file is missing or not a font.
  static std::unique_ptr<Font> open(const char* platform_path, int face_index);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Advance width of a UTF-8 text at `size` pixels.
  int width(int size, std::string_view utf8);
  // Rows the text takes from its top: ascent plus descent at `size`.
  int height(int size, std::string_view utf8);
  // Renders the text with its top at `top`; `plot` gets each covered pixel
  // with its coverage 1-255. `bold` emboldens the outlines.
  using Plot = std::function<void(int x, int y, uint8_t coverage)>;
  void draw(int size, std::string_view utf8, int x, int top, bool bold, const Plot& plot);
  const std::string& host_path() const { return path_; }

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl, std::string path);
  std::unique_ptr<Impl> impl_;
  std::string path_;
};

// Decodes UTF-8; malformed bytes become U+FFFD.
std::vector<char32_t> utf8_decode(std::string_view text);

}  // namespace first
