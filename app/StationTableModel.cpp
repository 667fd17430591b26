#include "StationTableModel.h"

#include <QDate>
#include <QLocale>

namespace sondrix {

namespace {

QString Latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// "05/17/1987" and "14:30" as "19870517 14:30", which sorts in time order.
QString DateSortKey(const TIndexedStation& station) {
  const QString date = Latin1(station.Date);
  const QStringList parts = date.split(QLatin1Char('/'));
  const QString time = Latin1(station.Time);
  if (parts.size() != 3) return date + QLatin1Char(' ') + time;
  return parts[2] + parts[0] + parts[1] + QLatin1Char(' ') + time;
}

}  // namespace

// The sheet's mm/dd/yyyy, in the locale's short form ("17.05.1987" under ru_RU): "05/12/2003"
// reads as 5 December to most of the world. A date that is none stays as it stands.
QString LocaleDateText(const std::string& sheetDate) {
  const QString text = Latin1(sheetDate);
  const QDate date = QDate::fromString(text, QStringLiteral("MM/dd/yyyy"));
  // The C locale asks for no form of its own: the sheet's stands.
  if (!date.isValid() || QLocale().language() == QLocale::C) return text;
  // The year whole, as the sheet has it: a short form's two digits ("5/12/03") would lose the
  // century.
  QString format = QLocale().dateFormat(QLocale::ShortFormat);
  if (!format.contains(QLatin1String("yyyy")))
    format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
  return QLocale().toString(date, format);
}

QString StationLabel(const TIndexedStation& station) {
  return Latin1(station.Station).trimmed();
}

TStationTableModel::TStationTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TStationTableModel::Clear() {
  beginResetModel();
  Rows.clear();
  Rows.shrink_to_fit();
  Cruise.clear();
  endResetModel();
}

void TStationTableModel::SetCruise(const QString& cruise) {
  Cruise = cruise;
  if (!Rows.empty()) {
    emit dataChanged(index(0, CruiseColumn),
                     index(static_cast<int>(Rows.size()) - 1, CruiseColumn));
  }
}

void TStationSortModel::sort(int column, Qt::SortOrder order) {
  const bool fileOrder = column == TStationTableModel::LineColumn && order == Qt::AscendingOrder;
  QSortFilterProxyModel::sort(fileOrder ? -1 : column, order);
}

void TStationTableModel::Append(std::vector<TIndexedStation> stations) {
  if (stations.empty()) return;
  const int first = static_cast<int>(Rows.size());
  beginInsertRows({}, first, first + static_cast<int>(stations.size()) - 1);
  Rows.insert(Rows.end(), std::make_move_iterator(stations.begin()),
              std::make_move_iterator(stations.end()));
  endInsertRows();
}

int TStationTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int TStationTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant TStationTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(Rows.size())) return {};
  const TIndexedStation& station = Rows[static_cast<std::size_t>(index.row())];
  if (role == Qt::TextAlignmentRole) {
    return index.column() >= LatitudeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                            : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole && role != SortRole) return {};
  const bool sorting = role == SortRole;
  switch (index.column()) {
    case CruiseColumn:
      return Cruise;
    case StationColumn:
      return StationLabel(station);
    case DateColumn:
      return sorting ? DateSortKey(station) : LocaleDateText(station.Date);
    case TimeColumn:
      return Latin1(station.Time);
    case LatitudeColumn:
      return sorting ? QVariant(station.Latitude)
                     : QVariant(QLocale().toString(station.Latitude, 'f', 3));
    case LongitudeColumn:
      return sorting ? QVariant(station.Longitude)
                     : QVariant(QLocale().toString(station.Longitude, 'f', 3));
    case BottomDepthColumn: {
      const QString depth = Latin1(station.BottomDepth).trimmed();
      if (!sorting) return depth;
      bool number = false;
      const double value = depth.toDouble(&number);
      return number ? QVariant(value) : QVariant(-1.0);
    }
    case LevelsColumn:
      return static_cast<qlonglong>(station.Levels);
    case LineColumn:
      return static_cast<qlonglong>(station.Line);
    default:
      return {};
  }
}

QVariant TStationTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  switch (section) {
    case CruiseColumn:
      return tr("Cruise");
    case StationColumn:
      return tr("Station");
    case DateColumn:
      return tr("Date");
    case TimeColumn:
      return tr("Time");
    case LatitudeColumn:
      return tr("Latitude");
    case LongitudeColumn:
      return tr("Longitude");
    case BottomDepthColumn:
      return tr("Bot. depth");
    case LevelsColumn:
      return tr("Levels");
    case LineColumn:
      return tr("Line");
    default:
      return {};
  }
}

}  // namespace sondrix
