#pragma once

#include <QFont>

namespace sondrix {

// The classic window's fonts: a family at a size in pixels, so that its texts keep their size
// against the fixed pictures whatever the desktop's font size; a sans serif where the family is
// missing.
inline QFont WindowFont(const char* family, int pixelSize) {
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(pixelSize);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace sondrix
