#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ConversionHost.h"
#include "DateTimeText.h"
#include "FileSystem.h"
#include "LayoutConverter.h"

namespace sondrix {

// What a run takes from the user's settings. Nothing is read from globals or the C locale.
struct TRunSettings {
  std::string DecimalSeparator = ".";
  TDateTimeFormats Formats;
  TClock Clock = SystemLocalTime;
};

// The texts a run reports in, one set per layout.
struct TLayoutReportTexts {
  std::string_view UnknownFormat;
  std::string_view WrongFormatBeforeLine;  // followed by the line number and "."
  std::string_view Success;
  bool WritesLogLines;
};

inline constexpr int Layout511Index = 1;
inline constexpr int Layout31Index = 2;

const TLayoutReportTexts& ReportTextsFor(int layoutIndex);

inline constexpr std::string_view SpecifyFilenamesText = "Specify source and target filenames.";
inline constexpr std::string_view OverwriteQuestionText =
    "Target file already exists.\r\nData, contained in this file, will be lost.\r\nDo you wish "
    "to continue?";

// Makes the converter of a layout index (1: layout 511, 2: layout 31).
using TConverterFactory =
    std::function<std::unique_ptr<TLayoutConverter>(int layoutIndex, const TRunSettings&)>;

std::unique_ptr<TLayoutConverter> MakeLayoutConverter(int layoutIndex,
                                                      const TRunSettings& settings);

// One press of Convert: path check, overwrite question, opening, count pass, first-line test,
// start, the guarded walk, and the report. Every outcome is reported through the host; a failure
// outside the walk leaves Run as an exception, with every file the run opened closed again.
class TConversionRun {
 public:
  explicit TConversionRun(TRunSettings settings = {}, TFileSystem* files = nullptr,
                          TConverterFactory converters = MakeLayoutConverter);

  void Run(const std::string& sourcePath, const std::string& targetPath, int layoutIndex,
           TConversionHost& host);

 private:
  TRunSettings Settings;
  TPosixFileSystem OwnFiles;
  TFileSystem& Files;
  TConverterFactory Converters;
};

}  // namespace sondrix
