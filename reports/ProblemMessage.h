#pragma once

#include <string>
#include <string_view>

#include "MessageCatalog.h"
#include "sondrix/SourceChecker.h"
#include "sondrix/ValueProblem.h"

namespace sondrix {

// How a source's problems are told, in the user's language; scripts get the English forms.

// "station record", "data record".
std::string RecordKindText(TRecordKind record, TLanguage language = TLanguage::English);

// The kind of problem in a few words: "wrong type code", "year not an integer", ...
std::string ProblemText(const TSourceProblem& problem, TLanguage language = TLanguage::English);

// "9-10", or "26" for a field of one column.
std::string ColumnsText(const TSourceProblem& problem);

// The whole account of a problem on one line, starting with the record kind and the problem:
//   data record: wrong type code: columns 6-8 hold "513", expected "512"
// Field texts are quoted with their control characters, quote and backslash escaped as \xNN,
// \" and \\; other bytes are kept as found.
std::string ProblemMessage(const TSourceProblem& problem, TLanguage language = TLanguage::English);

// A value NetCDF cannot store: "Temperature (columns 19-22): '12 x' is not a number".
std::string ValueProblemMessage(const TValueProblem& problem,
                                TLanguage language = TLanguage::English);

}  // namespace sondrix
