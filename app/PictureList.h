#pragma once

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <vector>

namespace sondrix {

// The ordered pictures that image buttons draw by number, each with its finer variants for
// high-density screens.
class TPictureList : public QObject {
  Q_OBJECT

 public:
  explicit TPictureList(QObject* parent = nullptr);

  // Adds pictures 0 to count - 1 from files named by the pattern ("%1" stands for the number),
  // each with its "@2x" file where one exists; a missing file gives an empty picture, so the
  // numbering stays right.
  void LoadNumbered(const QString& pattern, int count);

  void Add(const QPixmap& picture);
  int Count() const { return static_cast<int>(Pictures.size()); }

  // The picture as its plain file holds it; an empty picture for a number out of range.
  QPixmap Bitmap(int index) const;
  // The picture's size in window units, whatever the screen.
  QSize BitmapSize(int index) const { return Bitmap(index).size(); }
  // The picture for a screen of the given device pixel ratio: Qt's choice among the variants.
  QPixmap BitmapFor(int index, qreal devicePixelRatio) const;

 private:
  struct TPicture {
    QPixmap Plain;
    QIcon Variants;
  };
  std::vector<TPicture> Pictures;
};

}  // namespace sondrix
