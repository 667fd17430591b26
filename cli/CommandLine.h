#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "NetCdfAttributes.h"
#include "sondrix/BatchTargets.h"
#include "sondrix/LayoutCatalog.h"
#include "sondrix/OutputCatalog.h"

namespace sondrix::cli {

inline constexpr std::string_view ProgramName = "sondrix-convert";

// Exit statuses; a batch exits with the highest status among its files.
namespace exit_status {
inline constexpr int Converted = 0;
inline constexpr int WrongFormat = 1;
inline constexpr int UnknownFormat = 2;
inline constexpr int IoFailure = 3;  // out of memory too
inline constexpr int NotConfirmed = 4;
inline constexpr int Usage = 64;             // EX_USAGE of <sysexits.h>
inline constexpr int InternalError = 70;     // EX_SOFTWARE: a fault of the program, not the files
inline constexpr int InterruptedBase = 128;  // plus the signal's number, as shells report it
}  // namespace exit_status

// How --check writes its problems: FILE:LINE: message lines, or JSON Lines.
enum class TReportFormat { Text, Json };

// What --summary asks for at the end of a batch; by default a text summary on a terminal.
enum class TSummaryFormat { Auto, Text, Json, None };

// How -r finds the sources under its folders.
struct TTreeOptions {
  bool Recursive = false;            // -r: the operands are folders, walked to the bottom
  bool FollowLinks = false;          // --follow: symbolic links inside the folders too
  std::vector<std::string> Include;  // --include patterns; *.dat and *.DAT when none is given
  std::vector<std::string> Exclude;  // --exclude patterns, for files and folders alike
  std::string TargetFolder;          // -d
  std::string TargetExtension;       // of the target format: ".txt", ".nc"
  std::vector<std::string> Roots;    // the operands, in command-line order
};

struct TCliOptions {
  std::optional<int> LayoutIndex;  // fixed by --layout; none for auto, read from each source
  bool AssumeYes = false;
  bool Quiet = false;
  bool Sync = false;        // --sync: each target on the disk before it takes its name
  bool InPlace = false;     // --in-place: a target of several hard links written where it stands
  std::string BatchFolder;  // -d DIR, of both batch forms: nothing is written outside it
  // --strict-fields: fields with blanks after their digits stop a NetCDF run and are problems
  // of a NetCDF check
  bool StrictFields = false;
  std::optional<std::string> DecimalSeparator;  // the locale's when not given
  std::optional<std::string> LogPath;
  std::vector<TConversionJob> Jobs;   // in command-line order
  std::optional<TOutputKind> Output;  // --to; by the target's extension when not given
  TAttributeList Attributes;          // --attribute NAME=VALUE, in order
  // --attributes-from; by default the user's file, where it exists (NetCdfAttributesFile).
  std::optional<std::string> AttributesFrom;
  TOutputOptions OutputOptions;  // --option NAME=VALUE, in order
  bool ShowHelp = false;
  bool ShowVersion = false;
  bool Check = false;  // --check: list each source's problems instead of converting
  std::optional<TReportFormat> Format;  // --check only; text when not given
  std::vector<std::string> Sources;     // --check: in command-line order
  TTreeOptions Tree;                    // -r: Jobs are listed from the folders before the batch
  std::optional<unsigned> Parallel;     // -j: files converted at once; by default a processor each
  TSummaryFormat Summary = TSummaryFormat::Auto;
};

struct TParsedCommandLine {
  TCliOptions Options;
  std::string UsageError;  // empty when the command line can run
};

// Parses options and operands and checks them, including that -d names a folder, so a usage
// error is found before any file is touched.
// `layouts`: those --layout names; tests hand in layouts of their own.
TParsedCommandLine ParseCommandLine(int argc, char* argv[],
                                    const TLayoutCatalog& layouts = BuiltInLayouts());

std::string UsageText(const TLayoutCatalog& layouts = BuiltInLayouts());
std::string VersionText();

}  // namespace sondrix::cli
