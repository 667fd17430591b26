#include "ReferenceLines.h"

namespace sondrix::fuzz {

std::vector<std::string> ReferenceLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines;
  std::string text;
  bool lineStarted = false;
  for (const char byte : bytes) {
    if (byte == '\n') {
      lines.push_back(text);
      text.clear();
      lineStarted = false;
      continue;
    }
    lineStarted = true;
    if (byte != '\r') text += byte;
  }
  if (lineStarted) lines.push_back(text);
  return lines;
}

}  // namespace sondrix::fuzz
