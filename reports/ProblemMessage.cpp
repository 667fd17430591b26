#include "ProblemMessage.h"

#include <cstdio>

namespace sondrix {

namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::string Field(const TSourceProblem& problem, TLanguage language) {
  return std::string(Translated(language, problem.Field));
}

// The reason a value cannot be stored, whose one argument is a month: "is not a day of 2021-04";
// or how a field with a notice was read, whose argument is its value.
std::string ReasonText(std::string_view reason, TLanguage language) {
  for (const std::string_view withArgument :
       {std::string_view("is not a day of {1}"),
        std::string_view("has blanks after its digits, read as zeros: {1}"),
        std::string_view("is cut short by the line's end, read as {1}")}) {
    const std::string_view head = withArgument.substr(0, withArgument.size() - 3);
    if (reason.starts_with(head)) {
      return Formatted(language, withArgument, {reason.substr(head.size())});
    }
  }
  return std::string(Translated(language, reason));
}

// Where the field stands in its line, and what belongs there.
std::string FieldPlace(const TSourceProblem& problem, TLanguage language) {
  std::string place;
  if (problem.LineLength == 0) {
    place = Translated(language, "the line is empty");
  } else if (problem.LineLength < problem.StartColumn) {
    place = Formatted(language, "the line ends before column {1}",
                      {std::to_string(problem.StartColumn)});
  } else {
    place = Formatted(language, problem.Width > 1 ? "columns {1} hold {2}" : "column {1} holds {2}",
                      {ColumnsText(problem), Quoted(problem.Text)});
  }
  if (!problem.Expected.empty()) {
    place += Formatted(language, ", expected {1}", {Quoted(problem.Expected)});
  }
  return place;
}

}  // namespace

std::string RecordKindText(TRecordKind record, TLanguage language) {
  return std::string(
      Translated(language, record == TRecordKind::Station ? "station record" : "data record"));
}

std::string ProblemText(const TSourceProblem& problem, TLanguage language) {
  const auto say = [language](std::string_view english) {
    return std::string(Translated(language, english));
  };
  switch (problem.Kind) {
    case TProblemKind::UnknownFormat:
      return say("unknown format");
    case TProblemKind::WrongTypeCode:
      return say("wrong type code");
    case TProblemKind::NotAnInteger:
      return Formatted(language, "{1} not an integer", {Field(problem, language)});
    case TProblemKind::NotANumber:
      return Formatted(language, "{1} not a number", {Field(problem, language)});
    case TProblemKind::PositionOutOfRange:
      return Formatted(language, "{1} out of range", {Field(problem, language)});
    case TProblemKind::MissingDataRecords:
      return say("more data records announced than follow");
    case TProblemKind::ValueNotStorable:
    case TProblemKind::BlanksReadAsZeros:
      return Field(problem, language) + " " + ReasonText(problem.Reason, language);
    case TProblemKind::NotConvertible:
      break;
  }
  return say("not convertible");
}

std::string ColumnsText(const TSourceProblem& problem) {
  if (problem.Width <= 1) return std::to_string(problem.StartColumn);
  return std::to_string(problem.StartColumn) + "-" +
         std::to_string(problem.StartColumn + problem.Width - 1);
}

std::string ValueProblemMessage(const TValueProblem& problem, TLanguage language) {
  const std::string columns = std::to_string(problem.StartColumn) + "-" +
                              std::to_string(problem.StartColumn + problem.Width - 1);
  return Formatted(language, "{1} (columns {2}): '{3}' {4}",
                   {Translated(language, problem.Field), columns, problem.Text,
                    ReasonText(problem.Problem, language)});
}

std::string ProblemMessage(const TSourceProblem& problem, TLanguage language) {
  std::string message = RecordKindText(problem.Record, language) + ": ";
  if (problem.Kind == TProblemKind::ValueNotStorable ||
      problem.Kind == TProblemKind::BlanksReadAsZeros) {
    // Word for word what the conversion to NetCDF says at this line.
    return message + ValueProblemMessage({.Field = problem.Field,
                                          .StartColumn = problem.StartColumn,
                                          .Width = problem.Width,
                                          .Text = problem.Text,
                                          .Problem = problem.Reason},
                                         language);
  }
  message += ProblemText(problem, language);
  if (problem.Kind == TProblemKind::MissingDataRecords) {
    return message + ": " +
           Formatted(language,
                     problem.EndOfSource
                         ? "the station record of line {1} announces {2}, {3} follow before the "
                           "source ends"
                         : "the station record of line {1} announces {2}, {3} follow before this "
                           "station record",
                     {std::to_string(problem.StationLine), std::to_string(problem.Announced),
                      std::to_string(problem.Found)});
  }
  if (problem.StartColumn > 0) message += ": " + FieldPlace(problem, language);
  if (problem.StationLine > 0) {
    message += Formatted(
        language, "; a data record after the {1} that the station record of line {2} announces",
        {std::to_string(problem.Announced), std::to_string(problem.StationLine)});
  }
  return message;
}

}  // namespace sondrix
