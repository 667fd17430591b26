#include "LayoutConverter.h"

#include "ConversionHost.h"
#include "OdvSheetWriter.h"
#include "SourceText.h"

namespace sondrix {

void TStationLayoutConverter::Start(std::string_view firstLine, TSourceText& source,
                                    TOdvSheetWriter& writer, TConversionHost& host) {
  writer.WriteHeader(Header);
  host.SetProgressVisible(true);
  CruiseLabel.clear();
  BuildCruiseLabel(firstLine, CruiseLabel);
  source.Rewind();
}

TWalkEnd TStationLayoutConverter::Walk(TSourceText& source, TOdvSheetWriter& writer,
                                       TConversionHost& host, const std::atomic<bool>& stop) {
  // Relaxed: the flag carries no data, and a row more or less before the stop is harmless.
  const auto stopped = [&stop] { return stop.load(std::memory_order_relaxed); };
  while (!source.AtEnd()) {
    if (stopped()) return TWalkEnd::Stopped;
    const std::int64_t dataRecords = ReadStation(source.ReadLine(), StationPart);
    for (std::int64_t i = 0; i < dataRecords; ++i) {
      if (stopped()) return TWalkEnd::Stopped;
      ConvertDataRecord(source.ReadLine(), CruiseLabel, StationPart, writer);
      host.StepProgress();
    }
  }
  return TWalkEnd::Completed;
}

}  // namespace sondrix
