#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>
#include <vector>

namespace sondrix {

// The ordered pictures that image buttons draw by number.
class TVrBitmapList : public QObject {
  Q_OBJECT

 public:
  explicit TVrBitmapList(QObject* parent = nullptr);

  // Adds pictures 0 to count - 1 from files named by the pattern ("%1" stands for the number);
  // a missing file gives an empty picture, so the numbering stays right.
  void LoadNumbered(const QString& pattern, int count);

  void Add(const QPixmap& picture);
  int Count() const { return static_cast<int>(Pictures.size()); }

  // An empty picture for a number out of range.
  QPixmap Bitmap(int index) const;

 private:
  std::vector<QPixmap> Pictures;
};

}  // namespace sondrix
