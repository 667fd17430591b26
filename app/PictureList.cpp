/*
 * Keeps pictures in a vector whose index is the picture's number, filled from numbered files or
 * one by one, and looks them up either as the plain pixmap or as the variant that suits a screen's
 * pixel ratio.
 */
#include "PictureList.h"

#include <QFile>

namespace sondrix {

TPictureList::TPictureList(QObject* parent) : QObject(parent) {}

void TPictureList::LoadNumbered(const QString& pattern, int count) {
  for (int i = 0; i < count; ++i) {
    const QString plain = pattern.arg(i);
    TPicture picture{QPixmap(plain), QIcon()};
    if (!picture.Plain.isNull()) {
      picture.Variants.addPixmap(picture.Plain);
      // Qt's reader gives a file named "@2x" the device pixel ratio 2.
      const QString finer = pattern.arg(QStringLiteral("%1@2x").arg(i));
      if (QFile::exists(finer)) picture.Variants.addFile(finer);
    }
    Pictures.push_back(std::move(picture));
  }
}

void TPictureList::Add(const QPixmap& picture) {
  Pictures.push_back({picture, QIcon(picture)});
}

QPixmap TPictureList::Bitmap(int index) const {
  if (index < 0 || index >= Count()) return {};
  return Pictures[static_cast<std::size_t>(index)].Plain;
}

QPixmap TPictureList::BitmapFor(int index, qreal devicePixelRatio) const {
  if (index < 0 || index >= Count()) return {};
  const TPicture& picture = Pictures[static_cast<std::size_t>(index)];
  if (picture.Plain.isNull()) return {};
  // The size asked for is the plain picture's, so a 20 by 20 picture at ratio 2 can come back with
  // 40 by 40 pixels.
  return picture.Variants.pixmap(picture.Plain.size(), devicePixelRatio);
}

}  // namespace sondrix
