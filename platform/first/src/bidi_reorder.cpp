// Display order of UTF-8 text with Arabic shaping, over GNU FriBidi.
#include "bidi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fribidi.h>

#include "sim/screen.h"

namespace {
// Embeddings, overrides and isolates (U+202A..U+202E, U+2066..U+2069).
bool is_direction_control(FriBidiChar c) {
  const FriBidiCharType t = fribidi_get_bidi_type(c);
  return FRIBIDI_IS_EXPLICIT(t) || FRIBIDI_IS_ISOLATE(t);
}

// The text as a reader sees it, for the screen log.
std::string without_direction_controls(const char* text, size_t bytes) {
  std::vector<FriBidiChar> str(bytes + 1);
  const FriBidiStrIndex len =
      fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, text, static_cast<FriBidiStrIndex>(bytes), str.data());
  const auto end = std::remove_if(str.begin(), str.begin() + len, is_direction_control);
  if (end == str.begin() + len) return text;
  std::string out(static_cast<size_t>(end - str.begin()) * 4 + 1, '\0');
  out.resize(static_cast<size_t>(fribidi_unicode_to_charset(
      FRIBIDI_CHAR_SET_UTF8, str.data(), static_cast<FriBidiStrIndex>(end - str.begin()), &out[0])));
  return out;
}
}  // namespace

extern "C" char* bidi_utf8strdup(const char* text) {
  if (!text) return nullptr;
  size_t bytes = std::strlen(text);
  // FriBidi counts in FriBidiStrIndex (int); longer texts are not lines.
  if (bytes > 65536) return nullptr;
  std::vector<FriBidiChar> str(bytes + 1);
  FriBidiStrIndex len =
      fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, text, static_cast<FriBidiStrIndex>(bytes), str.data());
  std::vector<FriBidiCharType> types(len + 1);
  std::vector<FriBidiBracketType> brackets(len + 1);
  std::vector<FriBidiLevel> levels(len + 1);
  std::vector<FriBidiArabicProp> joining(len + 1);
  FriBidiParType base = FRIBIDI_PAR_ON;
  const FriBidiFlags flags = FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC;

  if (len > 0) {
    fribidi_get_bidi_types(str.data(), len, types.data());
    fribidi_get_bracket_types(str.data(), len, types.data(), brackets.data());
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &base, levels.data())) return nullptr;
    fribidi_get_joining_types(str.data(), len, joining.data());
    fribidi_join_arabic(types.data(), len, levels.data(), joining.data());
    fribidi_shape(flags, levels.data(), len, joining.data(), str.data());
    if (!fribidi_reorder_line(flags, types.data(), len, 0, base, levels.data(), str.data(), nullptr)) return nullptr;
  }
  // Lam-alef ligatures leave a filler behind, and the embedding and isolate
  // controls have done their work: nothing of them is drawn.
  FriBidiStrIndex kept = 0;
  for (FriBidiStrIndex i = 0; i < len; ++i)
    if (str[i] != FRIBIDI_CHAR_FILL && !is_direction_control(str[i])) str[kept++] = str[i];

  // UTF-8 takes at most 4 bytes a character.
  char* out = static_cast<char*>(std::malloc(static_cast<size_t>(kept) * 4 + 1));
  if (!out) return nullptr;
  FriBidiStrIndex n = fribidi_unicode_to_charset(FRIBIDI_CHAR_SET_UTF8, str.data(), kept, out);
  out[n] = '\0';
  sim::text::note_visual(out, without_direction_controls(text, bytes));
  return out;
}
