// The fast paths of a conversion against the plain operations they stand for, over arbitrary
// bytes: each layout's cell cutter against DecodeField on every line, rows through a tiny block
// against the same rows built apart, and the count pass in whole buffers against SkipLine and the
// line rules restated; and each layout's NetCDF level reader, its fields read in vectors, against
// its field-by-field path, bit for bit.
//   input: buffer-size byte, read-chunk byte, then the file's bytes.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "MemoryFileSystem.h"
#include "ReferenceLines.h"
#include "formats/netcdf/NetCdfLines.h"
#include "formats/netcdf/NetCdfValues.h"
#include "formats/odv/CellCutter.h"
#include "formats/odv/OdvSheetWriter.h"
#include "layouts/tgm31/Layout31.h"
#include "layouts/tgm511/Layout511.h"
#include "numbers/FieldSpec.h"
#include "source/SourceText.h"

using sondrix::TFieldSpec;
using sondrix::fuzz::Check;
using sondrix::fuzz::Printable;

namespace {

// The cutters exactly as the converters instantiate them.
using T511Cells = sondrix::TCellCutter<sondrix::Layout511Fields, sondrix::Layout511BlankPatterns,
                                       sondrix::TShortRecords::PadWithBlanks>;
using T31Cells = sondrix::TCellCutter<sondrix::Layout31Fields, sondrix::Layout31BlankPatterns,
                                      sondrix::TShortRecords::CutAsRead>;

std::string ReferenceDataPart(std::string_view line, std::span<const TFieldSpec> fields,
                              sondrix::TBlankPatterns blanks) {
  std::string dataPart;
  for (const TFieldSpec& spec : fields) {
    const sondrix::TDecodedField field = sondrix::DecodeField(line, spec, blanks);
    dataPart += "\t" + (field.IsBlank ? std::string(" ") : field.Text) + "\t1";
  }
  return dataPart;
}

template <class TCells>
std::string CutterDataPart(std::string_view line) {
  std::string dataPart(TCells::MaxDataPartSize, '#');
  const char* end = TCells::Put(line, dataPart.data());
  Check(end <= dataPart.data() + dataPart.size() - TCells::Overshoot,
        "a cutter stays inside its room");
  dataPart.resize(static_cast<std::size_t>(end - dataPart.data()));
  return dataPart;
}

template <const sondrix::TLayoutDescription& D>
void CheckLevelLine(std::string_view line, const char* what) {
  std::array<double, sondrix::MaxLevelColumns> fieldByField{};
  const bool read =
      sondrix::NetCdfLevelLineOf<D, sondrix::TCodePaths::Portable>(line, fieldByField);
  // The SSE4.1 vectors.
  std::array<double, sondrix::MaxLevelColumns> vector{};
  Check(read == sondrix::NetCdfLevelLineOf<D>(line, vector), what, Printable(line));
  // As the file stores them: a float32 column's values as their floats.
  for (std::size_t k = 0; read && k < D.Columns.size(); ++k) {
    const bool same = sondrix::FitsFloat32(D.Columns[k].Field)
                          ? std::bit_cast<std::uint32_t>(static_cast<float>(vector[k])) ==
                                std::bit_cast<std::uint32_t>(static_cast<float>(fieldByField[k]))
                          : std::memcmp(&vector[k], &fieldByField[k], sizeof(double)) == 0;
    Check(same, what, Printable(line));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t bufferSize = 1 + data[0] % 64;
  const std::size_t readChunk = data[1] % 17;  // 0: whatever the buffer takes
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::vector<std::string> lines = sondrix::fuzz::ReferenceLines(bytes);

  sondrix::fuzz::TMemoryFileSystem files;
  files.Files["source"] = std::string(bytes);
  files.ReadChunk = readChunk;
  {
    sondrix::TSourceText source(files, bufferSize);
    source.Open("source");
    const std::int64_t counted = source.SkipRemainingLines();
    Check(counted == static_cast<std::int64_t>(lines.size()),
          "the count pass counts the reference's lines");
    Check(source.AtEnd(), "the count pass ends at the end");
    source.Rewind();
    while (!source.AtEnd())
      source.SkipLine();
    Check(source.LineNumber() == counted, "the count pass agrees with SkipLine");
  }

  std::string expected511;
  std::string expected31;
  for (const std::string& line : lines) {
    std::string padded = line;
    if (padded.size() < 76) padded.resize(76, ' ');
    const std::string reference511 =
        ReferenceDataPart(padded, sondrix::Layout511Fields, sondrix::Layout511BlankPatterns);
    const std::string reference31 =
        ReferenceDataPart(line, sondrix::Layout31Fields, sondrix::Layout31BlankPatterns);
    const std::string cut511 = CutterDataPart<T511Cells>(line);
    const std::string cut31 = CutterDataPart<T31Cells>(line);
    Check(cut511 == reference511, "the layout-511 cutter gives the reference's cells",
          Printable(line) + ": " + Printable(cut511));
    Check(cut31 == reference31, "the layout-31 cutter gives the reference's cells",
          Printable(line) + ": " + Printable(cut31));
    CheckLevelLine<sondrix::Layout511Description>(line, "layout-511 levels as field by field");
    CheckLevelLine<sondrix::Layout31Description>(line, "layout-31 levels as field by field");
    expected511 += "C\tS" + reference511 + "\r\n";
    expected31 += "C\tS" + reference31 + "\r\n";
  }

  // Rows through a block of the size the input chose: some go aside near the block's end. One
  // writer at a time: each writes on a thread of its own, and this file system is not made for
  // two calls at once.
  {
    sondrix::TOdvSheetWriter writer511(files, bufferSize);
    writer511.Open("t511");
    for (const std::string& line : lines)
      writer511.WriteRow<T511Cells>("C\tS", line);
    writer511.Close();
  }
  {
    sondrix::TOdvSheetWriter writer31(files, bufferSize);
    writer31.Open("t31");
    for (const std::string& line : lines)
      writer31.WriteRow<T31Cells>("C\tS", line);
    writer31.Close();
  }
  Check(files.Files["t511"] == expected511, "layout-511 rows are the reference's at any block");
  Check(files.Files["t31"] == expected31, "layout-31 rows are the reference's at any block");
  Check(files.OpenCount() == 0, "no descriptor left open");
  return 0;
}
