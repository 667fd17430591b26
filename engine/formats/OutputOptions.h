#pragma once

#include <span>
#include <string_view>

#include "sondrix/OutputCatalog.h"

namespace sondrix {

// Whether two names or keywords of creation options are the same, letters of either case alike.
bool SameOptionWord(std::string_view a, std::string_view b);

// The entry of `entries` that `name` names; none when it names none.
const TOutputOptionEntry* OptionEntryOf(std::span<const TOutputOptionEntry> entries,
                                        std::string_view name);

}  // namespace sondrix
