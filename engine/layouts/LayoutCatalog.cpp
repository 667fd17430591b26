#include "sondrix/LayoutCatalog.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <tuple>

#include "layouts/BuiltInLayoutList.h"
#include "port/SystemFileSystem.h"
#include "source/SourceText.h"

namespace sondrix {

namespace {

template <const TLayoutDescription&... D>
const TLayoutCatalog& CatalogOf(TLayoutList<D...> /*list*/) {
  static const std::tuple<TDescribedLayout<D>...> layouts;
  static const TLayoutEntry entries[] = {{&std::get<TDescribedLayout<D>>(layouts)}...};
  static const TLayoutCatalog catalog(entries);
  return catalog;
}

static_assert(TBuiltInLayoutList::IndexOf<Layout511Description>() == Layout511Index);
static_assert(TBuiltInLayoutList::IndexOf<Layout31Description>() == Layout31Index);

}  // namespace

const TLayoutDescription& TLayoutEntry::Description() const {
  return Layout->Description();
}

bool TLayoutEntry::IsStationRecord(std::string_view line) const {
  return Layout->IsStationRecord(line);
}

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
    if (At(index).IsStationRecord(firstLine)) return index;
  }
  return 1;
}

int TLayoutCatalog::DetectSource(const std::string& sourcePath) const {
  try {
    // Anything but a regular file could block the caller on opening or be consumed by reading.
    if (!std::filesystem::is_regular_file(sourcePath)) return 1;
    TSystemFileSystem files;
    TSourceText source(files);
    source.Open(sourcePath);
    return Detect(source.AtEnd() ? std::string_view() : source.ReadLineStart(StationLayoutColumns));
  } catch (const std::exception&) {
    return 1;
  }
}

const TLayoutCatalog& BuiltInLayouts() {
  return CatalogOf(TBuiltInLayoutList{});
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
