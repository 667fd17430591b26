#include "formats/odv/SheetCellsFor.h"

#include "formats/odv/OdvSheetCells.h"
#include "layouts/BuiltInLayoutList.h"

namespace sondrix {

const TSheetCells* SheetCellsFor(const TLayoutDescription& layout) {
  return ListedLayoutShortcut<const TSheetCells*>(
      layout,
      []<const TLayoutDescription & D>(TListedLayout<D> /*listed*/) { return &SheetCellsOf<D>; });
}

}  // namespace sondrix
