#include "VrBitmapList.h"

namespace sondrix {

TVrBitmapList::TVrBitmapList(QObject* parent) : QObject(parent) {}

void TVrBitmapList::LoadNumbered(const QString& pattern, int count) {
  for (int i = 0; i < count; ++i)
    Add(QPixmap(pattern.arg(i)));
}

void TVrBitmapList::Add(const QPixmap& picture) {
  Pictures.push_back(picture);
}

QPixmap TVrBitmapList::Bitmap(int index) const {
  if (index < 0 || index >= Count()) return {};
  return Pictures[static_cast<std::size_t>(index)];
}

}  // namespace sondrix
