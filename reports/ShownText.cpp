#include "ShownText.h"

#include <cstddef>

#include "sondrix/Utf8Text.h"

namespace sondrix {

namespace {

void AppendEscape(std::string& out, unsigned char byte) {
  constexpr std::string_view Hex = "0123456789abcdef";
  switch (byte) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      out += "\\x";
      out += Hex[byte >> 4];
      out += Hex[byte & 0x0F];
  }
}

}  // namespace

std::string ShownText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        AppendEscape(out, byte);
      } else {
        out += text[at];
      }
      ++at;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text, at);
    // U+0080 to U+009F: controls too (NEL ends a line on some terminals).
    const bool control =
        length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
    if (length == 0 || control) {
      for (std::size_t i = 0; i < (control ? 2U : 1U); ++i)
        AppendEscape(out, static_cast<unsigned char>(text[at + i]));
      at += control ? 2 : 1;
      continue;
    }
    out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace sondrix
