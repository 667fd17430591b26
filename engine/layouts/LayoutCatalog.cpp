#include "sondrix/LayoutCatalog.h"

#include <exception>
#include <filesystem>
#include <stdexcept>

#include "formats/odv/OdvSheetCells.h"
#include "layouts/tgm31/Layout31.h"
#include "layouts/tgm511/Layout511.h"
#include "port/PosixFileSystem.h"
#include "source/SourceText.h"

namespace sondrix {

const TLayoutEntry& TLayoutCatalog::At(int layoutIndex) const {
  if (layoutIndex < 1 || layoutIndex > Count())
    throw std::invalid_argument("Unknown layout index " + std::to_string(layoutIndex));
  return Entries[static_cast<std::size_t>(layoutIndex - 1)];
}

std::optional<int> TLayoutCatalog::IndexOfName(std::string_view name) const {
  for (int index = 1; index <= Count(); ++index) {
    if (At(index).Description().Name == name) return index;
  }
  return std::nullopt;
}

int TLayoutCatalog::Detect(std::string_view firstLine) const {
  for (int index = 1; index <= Count(); ++index) {
    if (At(index).Layout->IsStationRecord(firstLine)) return index;
  }
  return 1;
}

int TLayoutCatalog::DetectSource(const std::string& sourcePath) const {
  try {
    // Anything but a regular file could block the caller on opening or be consumed by reading.
    if (!std::filesystem::is_regular_file(sourcePath)) return 1;
    TPosixFileSystem files;
    TSourceText source(files);
    source.Open(sourcePath);
    return Detect(source.AtEnd() ? std::string_view() : source.ReadLineStart(StationLayoutColumns));
  } catch (const std::exception&) {
    return 1;
  }
}

const TLayoutCatalog& BuiltInLayouts() {
  static const TDescribedLayout<Layout511Description> layout511;
  static const TDescribedLayout<Layout31Description> layout31;
  static const TLayoutEntry entries[] = {
      {&layout511, &SheetCellsOf<Layout511Description>, &NetCdfLevelLineOf<Layout511Description>},
      {&layout31, &SheetCellsOf<Layout31Description>, &NetCdfLevelLineOf<Layout31Description>},
  };
  static const TLayoutCatalog catalog(entries);
  return catalog;
}

int LayoutCount() {
  return BuiltInLayouts().Count();
}

const TLayoutDescription& LayoutDescription(int layoutIndex) {
  return BuiltInLayouts().At(layoutIndex).Description();
}

std::string_view LayoutName(int layoutIndex) {
  return LayoutDescription(layoutIndex).Name;
}

int DetectLayoutIndex(std::string_view firstLine) {
  return BuiltInLayouts().Detect(firstLine);
}

int DetectSourceLayoutIndex(const std::string& sourcePath) {
  return BuiltInLayouts().DetectSource(sourcePath);
}

}  // namespace sondrix
