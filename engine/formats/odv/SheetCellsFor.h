#pragma once

namespace sondrix {

struct TLayoutDescription;
struct TSheetCells;

// The sheet's shortcut for a built-in layout (TSheetCells); none for any other layout, whose rows
// take the typed path.
const TSheetCells* SheetCellsFor(const TLayoutDescription& layout);

}  // namespace sondrix
