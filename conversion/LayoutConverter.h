#pragma once

#include <string_view>

namespace sondrix {

class TSourceText;
class TOdvSheetWriter;
class TConversionHost;

// What a run needs from a source layout.
class TLayoutConverter {
 public:
  virtual ~TLayoutConverter() = default;

  virtual bool AcceptsFirstLine(std::string_view firstLine) const = 0;

  // Header row, indicator shown, cruise label from the first line, source rewound.
  virtual void Start(std::string_view firstLine, TSourceText& source, TOdvSheetWriter& writer,
                     TConversionHost& host) = 0;

  // Converts the whole source from its first line; raises on the first line it cannot convert.
  virtual void Walk(TSourceText& source, TOdvSheetWriter& writer, TConversionHost& host) = 0;
};

}  // namespace sondrix
