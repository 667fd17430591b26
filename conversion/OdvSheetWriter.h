#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FieldSpec.h"
#include "FileSystem.h"

namespace sondrix {

inline constexpr std::string_view Layout511Header =
    "Cruise\tStation\tType\tmon/day/yr\thh:mm\tLongitude [degrees_east]\tLatitude "
    "[degrees_north]\tBot. Depth [m]\tDepth [m]\tQF\tTemperature [C]\tQF\tSalinity "
    "[promille]\tQF\tO2 [mg-at/l]\tQF\tPH [pH]\tQF\tAlc [mg-ecv/l]\tQF\tPO4 [mg-at/l]\tQF\tPSum "
    "[mg-at/l]\tQF\tSiO3 [mg-at/l]\tQF\tSi [mg-at/l]\tQF\tNO2 [mg-at/l]\tQF\tNO3 "
    "[mg-at/l]\tQF\tTotNIT [mg-at/l]\tQF\tNH4 [mg-at/l]\tQF\tH2S [mg-at/l]\tQF\tCLOROPHILL_A "
    "[mg-at/l]\tQF\tOkisl [ml-g/l]\tQF";

// The first 14 columns of the layout-511 header.
inline constexpr std::string_view Layout31Header = Layout511Header.substr(0, 156);

static_assert(Layout511Header.size() == 402);
static_assert(Layout31Header.ends_with("Salinity [promille]\tQF"));

// Writes the ODV spreadsheet: a header row, then rows, every line ending in CR LF. Output goes
// out in large blocks; the bytes of the file do not depend on the block size.
class TOdvSheetWriter {
 public:
  static constexpr std::size_t DefaultBlockSize = std::size_t{1} << 20;

  explicit TOdvSheetWriter(TFileSystem& files, std::size_t blockSize = DefaultBlockSize);
  TOdvSheetWriter(const TOdvSheetWriter&) = delete;
  TOdvSheetWriter& operator=(const TOdvSheetWriter&) = delete;
  // Writes out what is held back, best effort, and closes.
  ~TOdvSheetWriter();

  // Creates the file or empties an existing one. On failure nothing is created or emptied.
  void Open(const std::string& path);

  void WriteHeader(std::string_view header);

  // TAB, the value (" " for a blank field), TAB, "1".
  static void AppendCell(std::string& dataPart, const TDecodedField& field);
  // The same cell for the field `spec` of `line`, decoded straight into the data part.
  static void AppendCell(std::string& dataPart, std::string_view line, const TFieldSpec& spec,
                         TBlankPatterns blanks);

  void WriteRow(std::string_view cruiseLabel, std::string_view stationPart,
                std::string_view dataPart);
  // The same row with its data part decoded from the fields of `line` straight into the output,
  // as AppendCell would build it.
  void WriteRow(std::string_view cruiseLabel, std::string_view stationPart, std::string_view line,
                std::span<const TFieldSpec> fields, TBlankPatterns blanks);

  // Writes out the rest and closes; a failure of either is raised, and the file is closed.
  void Close();

  bool IsOpen() const { return File.IsOpen(); }

 private:
  void Append(std::string_view text);
  void Flush();

  TFileSystem& Files;
  TFileHandle File;
  std::vector<char> Block;
  std::size_t Used = 0;
};

}  // namespace sondrix
