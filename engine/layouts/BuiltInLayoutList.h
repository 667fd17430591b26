#pragma once

#include <cstddef>
#include <type_traits>

#include "layouts/StationLayout.h"
#include "layouts/tgm31/Layout31.h"
#include "layouts/tgm511/Layout511.h"

namespace sondrix {

// One listed layout as a type, whose description the compiler sees as a constant.
template <const TLayoutDescription& D>
struct TListedLayout {
  static constexpr const TLayoutDescription& Description = D;
};

// Layout descriptions in a fixed order.
template <const TLayoutDescription&... D>
struct TLayoutList {
  static constexpr std::size_t Size = sizeof...(D);

  // Calls `visit(TListedLayout<D>{})` for each, in order.
  template <typename TVisit>
  static constexpr void ForEach(TVisit&& visit) {
    (visit(TListedLayout<D>{}), ...);
  }
  // The 1-based place of the description; 0 for one not listed. Told by type rather than by
  // address: GCC's undefined-behaviour sanitizer makes a comparison of addresses no constant.
  template <const TLayoutDescription& X>
  static constexpr int IndexOf() {
    int index = 0;
    int place = 0;
    ((++place,
      index = index == 0 && std::is_same_v<TListedLayout<X>, TListedLayout<D>> ? place : index),
     ...);
    return index;
  }
};

// The program's layouts, numbered from 1 in this order: the catalog and each format's table of
// per-layout shortcuts are built from it, so a new layout is its description and its place here.
using TBuiltInLayoutList = TLayoutList<Layout511Description, Layout31Description>;

// What `of(TListedLayout<D>{})` gives for the listed layout of `description`; a value-initialised
// TShortcut (none) for a layout not listed, as tests' own layouts are.
template <typename TShortcut, typename TOf>
TShortcut ListedLayoutShortcut(const TLayoutDescription& description, TOf of) {
  TShortcut found{};
  TBuiltInLayoutList::ForEach([&](auto listed) {
    if (&description == &decltype(listed)::Description) found = of(listed);
  });
  return found;
}

}  // namespace sondrix
