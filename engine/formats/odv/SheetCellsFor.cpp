#include "formats/odv/SheetCellsFor.h"

#include "formats/odv/OdvSheetCells.h"
#include "layouts/BuiltInLayoutList.h"

namespace sondrix {

const TSheetCells* SheetCellsFor(const TLayoutDescription& layout, TCodePaths paths) {
  return ListedLayoutShortcut<const TSheetCells*>(
      layout, [paths]<const TLayoutDescription & D>(TListedLayout<D> /*listed*/) {
        return paths == TCodePaths::Vector ? &SheetCellsOf<D, TCodePaths::Vector>
                                           : &SheetCellsOf<D, TCodePaths::Portable>;
      });
}

}  // namespace sondrix
