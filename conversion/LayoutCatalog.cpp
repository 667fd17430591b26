/*
 * Keeps the table that ties each layout number to its description, first-line test and converter
 * factory, and picks a layout for a source from its first line. Lookups by number go through
 * EntryAt, which checks the range, while detection walks the table in order and turns a position
 * into a number. The table is constant, so the functions share no changing state and can be called
 * in any order.
 */
#include "LayoutCatalog.h"

#include <exception>
#include <filesystem>
#include <span>
#include <stdexcept>

#include "FileSystem.h"
#include "Layout31Converter.h"
#include "Layout511Converter.h"
#include "SourceText.h"

namespace sondrix {

namespace {

// Plain pointers let the table be constexpr, and a line can be tested without constructing a
// converter.
struct TLayoutEntry {
  const TLayoutDescription* Description;
  bool (*AcceptsFirstLine)(std::string_view);
  std::unique_ptr<TLayoutConverter> (*Make)(const std::string& decimalSeparator);
};

template <class TConverter>
constexpr TLayoutEntry EntryOf() {
  return {&TConverter::Layout, &TConverter::IsStationRecord,
          [](const std::string& decimalSeparator) -> std::unique_ptr<TLayoutConverter> {
            return std::make_unique<TConverter>(decimalSeparator);
          }};
}

// Every layout, in index order. A new layout is one converter and one entry here.
constexpr TLayoutEntry Layouts[] = {EntryOf<TLayout511Converter>(), EntryOf<TLayout31Converter>()};

// The layout-31 sheet is the first 14 columns of the layout-511 one.
static_assert(Layout511Header.starts_with(Layout31Header));
// Ties the header's numbers to table positions: reordering the entries stops the build instead of
// silently swapping layouts.
static_assert(Layouts[Layout511Index - 1].Description == &TLayout511Converter::Layout);
static_assert(Layouts[Layout31Index - 1].Description == &TLayout31Converter::Layout);

const TLayoutEntry& EntryAt(int layoutIndex) {
  // With two entries, 1 and 2 reach elements 0 and 1; 0 and 3 throw before the subtraction below.
  if (layoutIndex < 1 || layoutIndex > static_cast<int>(std::size(Layouts))) {
    throw std::invalid_argument("Unknown layout index " + std::to_string(layoutIndex));
  }
  return Layouts[layoutIndex - 1];
}

}  // namespace

int LayoutCount() {
  return static_cast<int>(std::size(Layouts));
}

const TLayoutDescription& LayoutDescription(int layoutIndex) {
  return *EntryAt(layoutIndex).Description;
}

std::unique_ptr<TLayoutConverter> MakeLayoutConverter(int layoutIndex,
                                                      const std::string& decimalSeparator) {
  return EntryAt(layoutIndex).Make(decimalSeparator);
}

std::string_view LayoutName(int layoutIndex) {
  return LayoutDescription(layoutIndex).Name;
}

int DetectLayoutIndex(std::string_view firstLine) {
  for (std::size_t i = 0; i < std::size(Layouts); ++i) {
    if (Layouts[i].AcceptsFirstLine(firstLine)) return static_cast<int>(i) + 1;
  }
  return Layout511Index;
}

int DetectSourceLayoutIndex(const std::string& sourcePath) {
  try {
    // Anything but a regular file could block the caller on opening or be consumed by reading.
    if (!std::filesystem::is_regular_file(sourcePath)) return Layout511Index;
    TPosixFileSystem files;
    TSourceText source(files);
    source.Open(sourcePath);
    // An empty file is tested as an empty line, without a read.
    return DetectLayoutIndex(source.AtEnd() ? std::string_view()
                                            : source.ReadLineStart(StationLayoutColumns));
  } catch (const std::exception&) {
    // Also reached when is_regular_file itself throws, since filesystem_error derives from
    // std::exception.
    return Layout511Index;
  }
}

}  // namespace sondrix
