#include "formats/netcdf/NetCdfLevelLineFor.h"

#include "layouts/BuiltInLayoutList.h"

namespace sondrix {

TNetCdfLevelLine NetCdfLevelLineFor(const TLayoutDescription& layout) {
  return ListedLayoutShortcut<TNetCdfLevelLine>(
      layout, []<const TLayoutDescription & D>(TListedLayout<D> /*listed*/) {
        return &NetCdfLevelLineOf<D>;
      });
}

}  // namespace sondrix
