#pragma once

#include <cstddef>
#include <string>

#include "SourceGenerator.h"

namespace sondrix::test {

// A source of layout 511 of at least `bytes`, the generator's defaults.
// Whole stations until the text holds at least `bytes`.
inline std::string GeneratedSource(std::size_t bytes,
                                   const gensource::TGeneratorOptions& options = {}) {
  gensource::TSourceGenerator generator(options);
  std::string source;
  while (source.size() < bytes)
    generator.AppendStation(source);
  return source;
}

}  // namespace sondrix::test
