#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "LayoutConverter.h"

namespace sondrix {

// Layouts are numbered from 1 in the order they are listed, the order the source dialog offers
// them in.
inline constexpr int Layout511Index = 1;
inline constexpr int Layout31Index = 2;

// Layouts 1 to LayoutCount(): the one list the programs offer their choices from.
int LayoutCount();

// The layout of an index; raises std::invalid_argument for an index that names none.
const TLayoutDescription& LayoutDescription(int layoutIndex);

std::unique_ptr<TLayoutConverter> MakeLayoutConverter(int layoutIndex,
                                                      const std::string& decimalSeparator);

// "511" or "31".
std::string_view LayoutName(int layoutIndex);

// The first listed layout whose first-line rule accepts the line; layout 511 when none does.
int DetectLayoutIndex(std::string_view firstLine);

// The same for the first line of a file; layout 511 when it cannot be read, so that the run
// meets the failure and returns it.
int DetectSourceLayoutIndex(const std::string& sourcePath);

}  // namespace sondrix
