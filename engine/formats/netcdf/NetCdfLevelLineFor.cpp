#include "formats/netcdf/NetCdfLevelLineFor.h"

#include "layouts/BuiltInLayoutList.h"

namespace sondrix {

TNetCdfLevelLine NetCdfLevelLineFor(const TLayoutDescription& layout, TCodePaths paths) {
  return ListedLayoutShortcut<TNetCdfLevelLine>(
      layout, [paths]<const TLayoutDescription & D>(TListedLayout<D> /*listed*/) {
        return paths == TCodePaths::Vector ? &NetCdfLevelLineOf<D, TCodePaths::Vector>
                                           : &NetCdfLevelLineOf<D, TCodePaths::Portable>;
      });
}

}  // namespace sondrix
