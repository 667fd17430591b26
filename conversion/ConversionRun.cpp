#include "ConversionRun.h"

#include <stdexcept>
#include <utility>

#include "Layout31Converter.h"
#include "Layout511Converter.h"
#include "OdvSheetWriter.h"
#include "SourceText.h"

namespace sondrix {

namespace {

constexpr TLayoutReportTexts Layout511Texts{"Unknown file format", "Wrong file format.\rLine No ",
                                            "Conversion successfully completed", true};
constexpr TLayoutReportTexts Layout31Texts{"Неизвестный формат файла.",
                                           "Неверный формат файла.\rСтрока ",
                                           "Преобразование завершено.", false};

// Log lines show paths without the blanks and control characters around them.
std::string_view TrimmedPath(std::string_view path) {
  const auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!path.empty() && isSpace(path.front()))
    path.remove_prefix(1);
  while (!path.empty() && isSpace(path.back()))
    path.remove_suffix(1);
  return path;
}

}  // namespace

const TLayoutReportTexts& ReportTextsFor(int layoutIndex) {
  return layoutIndex == Layout31Index ? Layout31Texts : Layout511Texts;
}

std::unique_ptr<TLayoutConverter> MakeLayoutConverter(int layoutIndex,
                                                      const TRunSettings& settings) {
  switch (layoutIndex) {
    case Layout511Index:
      return std::make_unique<TLayout511Converter>(settings.DecimalSeparator);
    case Layout31Index:
      return std::make_unique<TLayout31Converter>(settings.DecimalSeparator);
    default:
      throw std::invalid_argument("Unknown layout index " + std::to_string(layoutIndex));
  }
}

TConversionRun::TConversionRun(TRunSettings settings, TFileSystem* files,
                               TConverterFactory converters)
    : Settings(std::move(settings)),
      Files(files != nullptr ? *files : OwnFiles),
      Converters(std::move(converters)) {}

void TConversionRun::Run(const std::string& sourcePath, const std::string& targetPath,
                         int layoutIndex, TConversionHost& host) {
  if (sourcePath.empty() || targetPath.empty()) {
    host.PlayAttentionCue();
    host.ShowMessageBox(SpecifyFilenamesText, TMessageKind::Error, TMessageButtons::Ok);
    return;
  }
  if (Files.FileExists(targetPath)) {
    host.PlayAttentionCue();
    if (host.ShowMessageBox(OverwriteQuestionText, TMessageKind::Confirmation,
                            TMessageButtons::YesNo) != TMessageAnswer::Yes) {
      return;
    }
  }

  // Both close themselves if anything below fails before a report closes them.
  TSourceText source(Files);
  source.Open(sourcePath);
  TOdvSheetWriter writer(Files);
  writer.Open(targetPath);

  while (!source.AtEnd())
    source.SkipLine();
  const std::int64_t lineCount = source.LineNumber();
  source.Rewind();
  const std::string firstLine(source.ReadLine());
  host.SetProgressMaxValue(lineCount);

  const std::unique_ptr<TLayoutConverter> converter = Converters(layoutIndex, Settings);
  const TLayoutReportTexts& texts = ReportTextsFor(layoutIndex);
  source.SetLineNumber(0);

  const auto logLine = [&](std::string_view rest) {
    if (!texts.WritesLogLines) return;
    host.AppendLogLine(LogDateTimeText(Settings.Clock(), Settings.Formats) + std::string(rest));
  };
  const auto closeBoth = [&] {
    source.Close();
    writer.Close();
  };

  if (!converter->AcceptsFirstLine(firstLine)) {
    closeBoth();
    host.PlayAttentionCue();
    logLine("- Unknown file format: " + std::string(TrimmedPath(sourcePath)));
    host.ShowMessageBox(texts.UnknownFormat, TMessageKind::Warning, TMessageButtons::Ok);
    return;
  }

  converter->Start(firstLine, source, writer, host);

  bool failed = false;
  try {
    converter->Walk(source, writer, host);
  } catch (...) {
    // Whatever went wrong inside the walk is reported the same way, at the line it happened.
    failed = true;
  }

  if (failed) {
    const std::string lineNumber = std::to_string(source.LineNumber());
    closeBoth();
    host.SetProgressPosition(0);
    host.SetProgressVisible(false);
    const std::string boxText = std::string(texts.WrongFormatBeforeLine) + lineNumber + ".";
    logLine(": Wrong file format. File: " + std::string(TrimmedPath(sourcePath)) +
            " Line No: " + lineNumber);
    host.PlayAttentionCue();
    host.ShowMessageBox(boxText, TMessageKind::Error, TMessageButtons::Ok);
    return;
  }

  closeBoth();
  host.PlaySuccessCue();
  logLine("- Conversion FROM " + std::string(TrimmedPath(sourcePath)) + " TO " +
          std::string(TrimmedPath(targetPath)) + " Successfully completed");
  host.ShowMessageBox(texts.Success, TMessageKind::Information, TMessageButtons::Ok);
  host.SetProgressPosition(0);
  host.SetProgressVisible(false);
}

}  // namespace sondrix
