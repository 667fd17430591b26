#pragma once

namespace sondrix {

// Which of a step's twins runs: the vector one, where the build and the processor have its
// instructions, or the portable one, as on a processor without them. A run's choice
// (TRunSettings::PortablePaths), handed to each part that has both; the tests compare the twins.
enum class TCodePaths { Vector, Portable };

}  // namespace sondrix
