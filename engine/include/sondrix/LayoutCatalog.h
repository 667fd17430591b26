#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sondrix/LayoutDescription.h"

namespace sondrix {

class TStationLayout;

// A layout the program reads. Outputs look up their own shortcuts for it by its description.
struct TLayoutEntry {
  const TStationLayout* Layout = nullptr;

  const TLayoutDescription& Description() const;
  // The first-line rule, which detection uses too, and where a station begins.
  bool IsStationRecord(std::string_view line) const;
};

// The layouts of a program, numbered from 1 in the order they are listed: the order the source
// dialog offers them in and detection tries them in.
class TLayoutCatalog {
 public:
  explicit constexpr TLayoutCatalog(std::span<const TLayoutEntry> entries) : Entries(entries) {}

  int Count() const { return static_cast<int>(Entries.size()); }
  // Raises std::invalid_argument for an index that names none.
  const TLayoutEntry& At(int layoutIndex) const;
  std::optional<int> IndexOfName(std::string_view name) const;

  // The first listed layout whose first-line rule accepts the line; the first layout when none
  // does.
  int Detect(std::string_view firstLine) const;
  // The same for the first line of a file; the first layout when it cannot be read, so that the
  // run meets the failure and reports it.
  int DetectSource(const std::string& sourcePath) const;

 private:
  std::span<const TLayoutEntry> Entries;
};

// Every layout of the program, in the order of its list (layouts/BuiltInLayoutList.h).
const TLayoutCatalog& BuiltInLayouts();

inline constexpr int Layout511Index = 1;
inline constexpr int Layout31Index = 2;

// The same questions of the built-in layouts.
int LayoutCount();
const TLayoutDescription& LayoutDescription(int layoutIndex);
std::string_view LayoutName(int layoutIndex);
int DetectLayoutIndex(std::string_view firstLine);
int DetectSourceLayoutIndex(const std::string& sourcePath);

}  // namespace sondrix
