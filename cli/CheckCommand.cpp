#include "CheckCommand.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>

#include "ErrorReportText.h"
#include "Messages.h"
#include "ProblemMessage.h"
#include "RunReport.h"
#include "ShownText.h"
#include "UserLocale.h"
#include "sondrix/LayoutCatalog.h"
#include "sondrix/Utf8Text.h"

namespace sondrix::cli {

namespace {

void AppendUnicodeEscape(std::string& out, unsigned char byte) {
  constexpr std::string_view Hex = "0123456789abcdef";
  out += "\\u00";
  out += Hex[byte >> 4];
  out += Hex[byte & 0x0F];
}

void AppendMember(std::string& out, std::string_view name, std::string_view text) {
  out += ",\"";
  out += name;
  out += "\":";
  out += JsonString(text);
}

void AppendMember(std::string& out, std::string_view name, std::int64_t number) {
  out += ",\"";
  out += name;
  out += "\":";
  out += std::to_string(number);
}

std::string SummaryText(const TCheckSummary& summary) {
  const auto counted = [](std::int64_t n, std::string_view one, std::string_view many) {
    return Tr(n == 1 ? one : many, {std::to_string(n)});
  };
  std::string problems = summary.Problems == 0
                             ? Tr("no problems")
                             : counted(summary.Problems, "{1} problem", "{1} problems");
  if (summary.Notices > 0) problems += ", " + counted(summary.Notices, "{1} notice", "{1} notices");
  return Tr(
      "{1} in {2} (layout {3}: {4}, {5})",
      {problems, counted(summary.Lines, "{1} line", "{1} lines"), LayoutName(summary.LayoutIndex),
       counted(summary.Stations, "{1} station", "{1} stations"),
       counted(summary.DataRecords, "{1} data record", "{1} data records")});
}

// The check reads its source once, so a pipe will do; a device could be endless.
bool IsReadableOnce(const std::string& path) {
  struct stat info {};
  // A source that cannot be reached is the check's to report, with the conversion's texts.
  return stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) ||
         S_ISDIR(info.st_mode);
}

}  // namespace

std::string JsonString(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  for (std::size_t at = 0; at < bytes.size();) {
    const char c = bytes[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      if (const std::size_t length = Utf8SequenceLength(bytes, at); length > 0) {
        out.append(bytes.substr(at, length));
        at += length;
      } else {
        AppendUnicodeEscape(out, byte);
        ++at;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          AppendUnicodeEscape(out, byte);
        } else {
          out += c;
        }
    }
    ++at;
  }
  out += '"';
  return out;
}

std::string ProblemLine(std::string_view source, const TSourceProblem& problem) {
  std::string line(source);
  line += ':';
  line += std::to_string(problem.Line);
  line += ": ";
  if (problem.Severity == TSeverity::Notice) line += Tr("notice: ");
  line += ProblemMessage(problem, MessageLanguage());
  return ShownText(line);
}

std::string ProblemJson(std::string_view source, const TSourceProblem& problem) {
  std::string out = "{\"source\":" + JsonString(source);
  AppendMember(out, "line", problem.Line);
  AppendMember(out, "severity", problem.Severity == TSeverity::Notice ? "notice" : "error");
  AppendMember(out, "record", RecordKindText(problem.Record));
  AppendMember(out, "problem", ProblemText(problem));
  if (problem.StartColumn > 0) {
    AppendMember(out, "field", problem.Field);
    AppendMember(out, "columns", ColumnsText(problem));
    AppendMember(out, "text", problem.Text);
    if (!problem.Expected.empty()) AppendMember(out, "expected", problem.Expected);
  }
  if (problem.StationLine > 0) {
    AppendMember(out, "station_line", problem.StationLine);
    AppendMember(out, "announced", problem.Announced);
    AppendMember(out, "found", problem.Found);
  }
  AppendMember(out, "message", ProblemMessage(problem));
  out += '}';
  return out;
}

std::string SummaryJson(std::string_view source, const TCheckSummary& summary) {
  std::string out = "{\"source\":" + JsonString(source);
  AppendMember(out, "problems", summary.Problems);
  AppendMember(out, "notices", summary.Notices);
  AppendMember(out, "lines", summary.Lines);
  AppendMember(out, "stations", summary.Stations);
  AppendMember(out, "data_records", summary.DataRecords);
  AppendMember(out, "layout", LayoutName(summary.LayoutIndex));
  out += '}';
  return out;
}

int CheckStatusOf(const TCheckSummary& summary) {
  if (summary.UnknownFormat) return exit_status::UnknownFormat;
  return summary.Problems > 0 ? exit_status::WrongFormat : exit_status::Converted;
}

int CheckAll(const TCliOptions& options, std::ostream& out, std::ostream& messages) {
  AdoptUserLocale();
  // The conversion's separator: it decides whether a degrees or minutes field is a number.
  TSourceChecker checker(options.DecimalSeparator.value_or(UserDecimalSeparator()));
  checker.CheckFor(options.Output.value_or(TOutputKind::OdvSheet));
  checker.SetStrictFields(options.StrictFields);
  const bool json = options.Format.value_or(TReportFormat::Text) == TReportFormat::Json;
  const std::optional<int> layoutIndex = options.LayoutIndex;
  const auto message = [&](std::string_view source, std::string_view text) {
    messages << (ShownText(std::string(ProgramName) + ": " + std::string(source) + ": " +
                           std::string(text)) +
                 "\n");
  };

  int worst = exit_status::Converted;
  for (const std::string& source : options.Sources) {
    int status = exit_status::IoFailure;
    std::string failure;
    // "-" is standard input, as the name it is reported under too.
    const std::string path = source == "-" ? "/dev/stdin" : source;
    try {
      if (!IsReadableOnce(path))
        throw std::runtime_error(Tr("The source must be a file or a pipe"));
      const TCheckSummary summary =
          checker.Check(path, layoutIndex, [&](const TSourceProblem& problem) {
            out << ((json ? ProblemJson(source, problem) : ProblemLine(source, problem)) + "\n");
          });
      status = CheckStatusOf(summary);
      if (json) {
        out << (SummaryJson(source, summary) + "\n");
      } else if (!options.Quiet) {
        message(source, SummaryText(summary));
      }
    } catch (const std::exception& error) {
      failure = ErrorReportText(IoErrorTextIn(MessageLanguage(), FailureText(error)));
    } catch (...) {
      failure = ErrorReportText(Tr("Unexpected failure"));
    }
    if (!failure.empty()) {
      message(source, failure);
      if (json)
        out << ("{\"source\":" + JsonString(source) + ",\"error\":" + JsonString(failure) + "}\n");
    }
    worst = std::max(worst, status);
    if (!out.flush()) {
      message(Tr("standard output"), Tr("write error"));
      return exit_status::IoFailure;
    }
  }
  return worst;
}

}  // namespace sondrix::cli
