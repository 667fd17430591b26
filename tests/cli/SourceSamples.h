#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "SheetHeaders.h"
#include "TestSupport.h"
#include "layouts/tgm31/Layout31.h"
#include "layouts/tgm511/Layout511.h"

// Small sources of both layouts and the targets the engine makes of them.
namespace sondrix::test::samples {

// Joins the column groups of one source line.
inline std::string Columns(std::initializer_list<std::string_view> groups) {
  std::string line;
  for (std::string_view group : groups)
    line += group;
  return line;
}

// Cruise 0042, station 012-01 at 44 deg 20 min N, 34 deg 15 min W, 15 July 1999; count 02
// announces one data record.
inline std::string Station511(std::string_view count = "02") {
  return Columns({"10001", "511", count, "0042", "00", "012", "01", "44", "20",     "N",
                  "034",   "15",  "W",   "99",   "07", "15",  "08", "45", "000000", "1250"});
}

inline std::string Data511(std::string_view type = "512") {
  return Columns({"10001", type,  "000000", "  10", "1523", "18123", "0000000",
                  " 645",  "812", "   ",    " 12",  "   ",  " 85",   " 03",
                  "1234",  "   ", "512",    "    ", " 57",  "123"});
}

// Cruise 0123-17, station 045-01 at 44 deg 30.5 min N, 34 deg 12.7 min E; two data records.
inline std::string Station31(std::string_view count = "   2") {
  return Columns({"31",  "  ", count,  "0123", "  ", "045", "01", "44",       "305",  "N", "034",
                  "127", "E",  "1987", "07",   "15", "13",  "40", "        ", "1250", "17"});
}

inline std::string Data31First() {
  return Columns({"32", "  125", " 8123", "18050"});
}
inline std::string Data31Second() {
  return Columns({"32", "  500", " 7950", "     "});
}

inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

inline std::string Source511() {
  return Lines({Station511(), Data511()});
}
inline std::string Source31() {
  return Lines({Station31(), Data31First(), Data31Second()});
}

// Fails at line 3: the second announced data record has the wrong type.
inline std::string WrongFormatSource511() {
  return Lines({Station511("03"), Data511(), Data511("513")});
}

inline std::string Header511() {
  return std::string(Layout511Header) + "\r\n";
}
inline std::string Header31() {
  return std::string(Layout31Header) + "\r\n";
}

// Every parameter cell is followed by its quality flag, 1.
inline std::string RowWithFlags(std::vector<std::string> cells,
                                std::initializer_list<const char*> parameters) {
  for (const char* value : parameters)
    cells.insert(cells.end(), {value, "1"});
  return Row(cells);
}

inline std::string Row511(const std::string& separator = ".") {
  return RowWithFlags({"0042-9907", "012-01", "B", "07/15/1999", "08:45", "-34" + separator + "25",
                       "44" + separator + "333", "1250"},
                      {"  10", "15.23", "18.123", " 645", "8.12", " ", " .12", " ", " 85", "123",
                       " .03", "12.34", " ", " ", " .57", "123", "5.12"});
}

inline std::string Target511(const std::string& separator = ".") {
  return Header511() + Row511(separator);
}

inline std::vector<std::string> StationCells31() {
  return {"0123-17", "045-01", "B", "07/15/1987", "13:40", "34.212", "44.508", "1250"};
}
inline std::string Row31First() {
  return RowWithFlags(StationCells31(), {"  12.5", " 8.123", "18.050"});
}
inline std::string Row31Second() {
  return RowWithFlags(StationCells31(), {"  50.0", " 7.950", " "});
}

inline std::string Target31() {
  return Header31() + Row31First() + Row31Second();
}

}  // namespace sondrix::test::samples
