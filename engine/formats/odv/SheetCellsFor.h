#pragma once

#include "core/CodePaths.h"

namespace sondrix {

struct TLayoutDescription;
struct TSheetCells;

// The sheet's shortcut for a built-in layout (TSheetCells), reading lines through the twin that
// `paths` names; none for any other layout, whose rows take the typed path.
const TSheetCells* SheetCellsFor(const TLayoutDescription& layout,
                                 TCodePaths paths = TCodePaths::Vector);

}  // namespace sondrix
