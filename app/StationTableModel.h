#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <vector>

#include "CruiseIndex.h"

namespace sondrix {

// The stations of a cruise index as a table: cruise, station, date, time, latitude, longitude,
// bottom depth, levels, line. Qt::UserRole gives a value that sorts right (numbers as numbers,
// dates as year, month, day, time).
class TStationTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumnIndex {
    CruiseColumn,
    StationColumn,
    DateColumn,
    TimeColumn,
    LatitudeColumn,
    LongitudeColumn,
    BottomDepthColumn,
    LevelsColumn,
    LineColumn,
    ColumnCount
  };
  static constexpr int SortRole = Qt::UserRole;

  explicit TStationTableModel(QObject* parent = nullptr);

  void Clear();
  void SetCruise(const QString& cruise);
  void Append(std::vector<TIndexedStation> stations);
  const std::vector<TIndexedStation>& Stations() const { return Rows; }
  const TIndexedStation& Station(std::size_t row) const { return Rows[row]; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  QString Cruise;
  std::vector<TIndexedStation> Rows;
};

// "12-1 " as the table shows a station: trimmed.
QString StationLabel(const TIndexedStation& station);

}  // namespace sondrix
