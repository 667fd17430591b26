#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <vector>

#include "sondrix/CruiseIndex.h"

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
  void Reserve(std::size_t stations) { Rows.reserve(stations); }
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

// The stations sorted for the table. Sorted by line upwards they are in file order, the model's
// own: that order is kept as the model's, so rows arriving during a load are appended instead
// of each sorted in (a million-station fill spent most of its user-interface time comparing).
class TStationSortModel : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
};

// "12-1 " as the table shows a station: trimmed.
// A station's date, given as the sheet writes it (mm/dd/yyyy), in the locale's short form.
QString LocaleDateText(const std::string& sheetDate);
QString StationLabel(const TIndexedStation& station);

}  // namespace sondrix
