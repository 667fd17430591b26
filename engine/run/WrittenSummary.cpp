#include "run/WrittenSummary.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace sondrix {

namespace {

// The digits of a field as one number; blanks (" 3" of a month) count as nothing. Nearly every
// field is two digits, read without a loop: the summary's share of a layout-31 run (a station
// every 200 bytes) fell from about 4 % to within the noise.
std::int64_t DigitsOf(std::string_view text) {
  if (text.size() == 2) {
    const unsigned tens = static_cast<unsigned char>(text[0]) - unsigned{'0'};
    const unsigned ones = static_cast<unsigned char>(text[1]) - unsigned{'0'};
    if (tens < 10 && ones < 10) return tens * 10 + ones;
  }
  std::int64_t value = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

void TWrittenSummary::AddStation(const TStationRecord& station) {
  const std::int64_t year = station.Century.empty()
                                ? DigitsOf(station.Year)
                                : DigitsOf(station.Century) * 100 + DigitsOf(station.Year) % 100;
  const std::int64_t moment =
      (((year * 100 + DigitsOf(station.Month)) * 100 + DigitsOf(station.Day)) * 100 +
       DigitsOf(station.Hour)) *
          100 +
      DigitsOf(station.Minute);
  FirstMoment = std::min(FirstMoment, moment);
  LastMoment = std::max(LastMoment, moment);
  const double latitude = station.Latitude.Value();
  const double longitude = station.Longitude.Value();
  SouthLatitude = std::min(SouthLatitude, latitude);
  NorthLatitude = std::max(NorthLatitude, latitude);
  WestLongitude = std::min(WestLongitude, longitude);
  EastLongitude = std::max(EastLongitude, longitude);
  ++Stations;
}

void TWrittenSummary::Add(const TWrittenSummary& other) {
  if (other.Stations > 0) {
    FirstMoment = std::min(FirstMoment, other.FirstMoment);
    LastMoment = std::max(LastMoment, other.LastMoment);
    SouthLatitude = std::min(SouthLatitude, other.SouthLatitude);
    NorthLatitude = std::max(NorthLatitude, other.NorthLatitude);
    WestLongitude = std::min(WestLongitude, other.WestLongitude);
    EastLongitude = std::max(EastLongitude, other.EastLongitude);
  }
  Stations += other.Stations;
  Rows += other.Rows;
  FieldNotices += other.FieldNotices;
}

std::string MomentText(std::int64_t moment) {
  const auto part = [moment](std::int64_t below) { return (moment / below) % 100; };
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld",
                static_cast<long long>(moment / 100'000'000),
                static_cast<long long>(part(1'000'000)), static_cast<long long>(part(10'000)),
                static_cast<long long>(part(100)), static_cast<long long>(moment % 100));
  return text;
}

}  // namespace sondrix
