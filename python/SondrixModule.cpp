// The compiled part of the Python package: the engine's reading, check and conversion run, with
// the interpreter's lock released while the engine works.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "NetCdfAttributes.h"
#include "ProblemMessage.h"
#include "SondrixVersion.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/IoError.h"
#include "sondrix/LayoutCatalog.h"
#include "sondrix/NetCdfVariables.h"
#include "sondrix/OutputCatalog.h"
#include "sondrix/SourceChecker.h"
#include "sondrix/StationReader.h"

namespace py = pybind11;

namespace sondrix::python {

namespace {

// The errno a Python caller expects of an engine's I/O code.
int ErrnoOf(int code) {
  if (const int system = SystemErrnoOf(code); system != 0) return system;
  switch (code) {
    case io_code::FileNotFound:
    case io_code::PathNotFound:
      return ENOENT;
    case io_code::TooManyOpenFiles:
      return EMFILE;
    case io_code::AccessDenied:
      return EACCES;
    case io_code::SharingViolation:
    case io_code::LockViolation:
      return EBUSY;
    case io_code::TargetRefused:
      return EPERM;
    case io_code::DiskFull:
      return ENOSPC;
    default:
      return EIO;
  }
}

// OSError picks its subclass from the errno: FileNotFoundError, PermissionError, ...
[[noreturn]] void RaiseOsError(int errnoValue, const std::string& text, const std::string& path) {
  const py::object error = py::module_::import("builtins").attr("OSError")(errnoValue, text, path);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

[[noreturn]] void RaiseReadFailure(const TReadFailure& failure) {
  const py::module_ errors = py::module_::import("sondrix._errors");
  const char* type = failure.Kind == TReadFailure::TKind::UnknownFormat ? "UnknownFormatError"
                                                                        : "WrongFormatError";
  py::object columns = py::none();
  if (failure.StartColumn > 0) {
    columns = py::make_tuple(failure.StartColumn, failure.StartColumn + failure.Width - 1);
  }
  const py::object error = errors.attr(type)(
      failure.Message, failure.Line,
      failure.Field.empty() ? py::object(py::none()) : py::str(failure.Field), columns);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

// Progress and Ctrl-C for a run with the lock released: every so many levels the lock is taken
// back, the signals looked at (a KeyboardInterrupt stops the engine and is raised once it has
// returned) and the callback called with the levels so far and the lines in all (0: not known).
class TPythonHost final : public TConversionHost {
 public:
  TPythonHost(py::object progress, std::function<void()> stop)
      : Progress(std::move(progress)), Stop(std::move(stop)) {}

  bool ConfirmOverwrite(const std::string& /*targetPath*/) override { return Overwrite; }
  bool WantsLineCount() const override { return !Progress.is_none(); }
  void SetProgressMaxValue(std::int64_t maxValue) override { Total = maxValue; }
  void SetProgressVisible(bool /*visible*/) override {}
  void StepProgress() override { StepProgressBy(1); }
  void StepProgressBy(std::int64_t steps) override {
    Levels += steps;
    if (Levels < NextLook || Failed) return;
    NextLook = Levels + LookEvery;
    Look();
  }
  void SetProgressPosition(std::int64_t /*position*/) override {}

  // A Python error raised meanwhile, raised now that the engine has returned.
  void RaisePending() {
    if (Pending) {
      Pending->restore();
      Pending.reset();
      throw py::error_already_set();
    }
  }
  void Finish() {
    if (Failed || Progress.is_none()) return;
    Look();
  }

  bool Overwrite = false;

 private:
  // Levels between two looks: some milliseconds of reading.
  static constexpr std::int64_t LookEvery = std::int64_t{1} << 16;

  void Look() {
    const py::gil_scoped_acquire hold;
    try {
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      if (!Progress.is_none()) Progress(Levels, Total);
    } catch (py::error_already_set& error) {
      Pending.emplace(std::move(error));
      Failed = true;
      Stop();
    }
  }

  py::object Progress;
  std::function<void()> Stop;
  std::int64_t Levels = 0;
  std::int64_t NextLook = LookEvery;
  std::int64_t Total = 0;
  bool Failed = false;
  std::optional<py::error_already_set> Pending;
};

// A vector handed to numpy without a copy: the array owns it.
template <typename T>
py::array_t<T> ArrayOf(std::vector<T>&& values) {
  auto* owned = new std::vector<T>(std::move(values));  // NOLINT: owned by the capsule
  const py::capsule owner(owned, [](void* data) {
    delete static_cast<std::vector<T>*>(data);  // NOLINT: the capsule's own
  });
  return py::array_t<T>(static_cast<py::ssize_t>(owned->size()), owned->data(), owner);
}

py::list ColumnArrays(std::vector<TColumnValues>&& columns) {
  py::list arrays;
  for (TColumnValues& column : columns) {
    if (column.IsFloat) {
      arrays.append(ArrayOf(std::move(column.Floats)));
    } else {
      arrays.append(ArrayOf(std::move(column.Doubles)));
    }
  }
  return arrays;
}

template <typename TCall>
auto Guarded(const std::string& path, TCall&& call) {
  try {
    return call();
  } catch (const TIoError& failure) {
    RaiseOsError(ErrnoOf(failure.Code), failure.what(), path);
  } catch (const TReadFailure& failure) {
    RaiseReadFailure(failure);
  }
}

// SONDRIX_PORTABLE_PATHS, as the command line takes it: "1" the portable twins of the vector
// paths; "0", empty or unset the default.
bool PortablePathsAsked() {
  const char* value = std::getenv("SONDRIX_PORTABLE_PATHS");
  if (value == nullptr || *value == '\0' || std::string_view(value) == "0") return false;
  if (std::string_view(value) == "1") return true;
  throw py::value_error("SONDRIX_PORTABLE_PATHS must be '0' or '1', not '" + std::string(value) +
                        "'");
}

py::dict Read(const std::string& path, int layout, bool levels, const std::string& separator,
              bool strictFields, py::object progress) {
  const bool portablePaths = PortablePathsAsked();
  std::atomic<bool> stop{false};
  TPythonHost host(std::move(progress), [&stop] { stop.store(true); });
  std::vector<TColumnValues> columns;
  std::optional<TStationTable> table;
  bool stopped = false;
  Guarded(path, [&] {
    const py::gil_scoped_release free;
    try {
      table = ReadStationArrays(path, {layout, separator, levels, strictFields, portablePaths},
                                levels ? &columns : nullptr, host, stop);
      host.Finish();
    } catch (const TReadStopped&) {
      stopped = true;
    }
    return 0;
  });
  host.RaisePending();
  if (stopped) {  // a stop comes with a pending error: this is only its stand-in
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }
  py::dict result;
  result["layout"] = table->LayoutIndex;
  result["cruise"] = table->Cruise;
  const auto width = static_cast<py::ssize_t>(table->StationWidth);
  py::array stations(py::dtype("S" + std::to_string(width)),
                     {static_cast<py::ssize_t>(table->RowSizes.size())}, {width},
                     table->Stations.data());
  result["station"] = stations;
  result["time"] = ArrayOf(std::move(table->Times));
  result["latitude"] = ArrayOf(std::move(table->Latitudes));
  result["longitude"] = ArrayOf(std::move(table->Longitudes));
  result["bottom_depth"] = ArrayOf(std::move(table->BottomDepths));
  result["row_size"] = ArrayOf(std::move(table->RowSizes));
  result["offset"] = ArrayOf(std::move(table->Offsets));
  result["line"] = ArrayOf(std::move(table->Lines));
  result["field_notices"] = table->FieldNotices;
  if (levels) result["levels"] = ColumnArrays(std::move(columns));
  return result;
}

py::tuple ReadProfiles(const std::string& path, int layout, py::array_t<std::uint64_t> offsets,
                       py::array_t<std::int64_t> lines, py::array_t<std::int32_t> rowSizes,
                       bool strictFields) {
  const auto offset = offsets.unchecked<1>();
  const auto line = lines.unchecked<1>();
  const auto rows = rowSizes.unchecked<1>();
  if (offset.shape(0) != line.shape(0) || offset.shape(0) != rows.shape(0)) {
    throw py::value_error("offsets, lines and row sizes differ in length");
  }
  std::vector<TProfilePlace> places;
  for (py::ssize_t i = 0; i < offset.shape(0); ++i)
    places.push_back({offset(i), line(i), rows(i)});
  const std::atomic<bool> stop{false};
  TProfileArrays read = Guarded(path, [&] {
    const py::gil_scoped_release free;
    return ReadProfileArrays(path, layout, strictFields, places, stop);
  });
  return py::make_tuple(ColumnArrays(std::move(read.Columns)), read.FieldNotices);
}

std::optional<TOutputKind> OutputOf(const std::optional<std::string>& to) {
  if (!to) return std::nullopt;
  if (*to == "odv") return TOutputKind::OdvSheet;
  if (*to == "netcdf") return TOutputKind::NetCdf;
  throw py::value_error("to must be \"odv\" or \"netcdf\", not \"" + *to + "\"");
}

py::dict ProblemRecord(const TSourceProblem& problem) {
  py::dict record;
  record["line"] = problem.Line;
  record["record"] = std::string(RecordKindText(problem.Record));
  record["problem"] = ProblemText(problem);
  record["field"] = problem.StartColumn > 0 ? py::object(py::str(std::string(problem.Field)))
                                            : py::object(py::none());
  record["columns"] =
      problem.StartColumn > 0
          ? py::object(py::make_tuple(problem.StartColumn, problem.StartColumn + problem.Width - 1))
          : py::object(py::none());
  record["text"] =
      problem.StartColumn > 0 ? py::object(py::bytes(problem.Text)) : py::object(py::none());
  record["message"] = ProblemMessage(problem);
  // An error stops a conversion at its line; a notice is a field read with its blanks as zeros.
  record["severity"] = problem.Severity == TSeverity::Notice ? "notice" : "error";
  return record;
}

// Ctrl-C for a check: the signals looked at every so many stations.
class TCheckStop final : public TCheckObserver {
 public:
  void FirstLine(int /*layoutIndex*/, std::string_view /*line*/) override {}
  void Station(std::int64_t /*line*/, std::uint64_t /*offset*/,
               const TStationRecord& /*station*/) override {}
  void StationLevels(std::int64_t /*levels*/) override {}
  bool StopRequested() override {
    if (Pending) return true;
    if (++Stations % LookEvery != 0) return false;
    const py::gil_scoped_acquire hold;
    if (PyErr_CheckSignals() == 0) return false;
    Pending.emplace();
    return true;
  }
  void RaisePending() {
    if (!Pending) return;
    Pending->restore();
    Pending.reset();
    throw py::error_already_set();
  }

 private:
  static constexpr std::int64_t LookEvery = 4096;
  std::int64_t Stations = 0;
  std::optional<py::error_already_set> Pending;
};

py::tuple Check(const std::string& path, int layout, const std::optional<std::string>& to,
                const std::string& separator, bool strictFields) {
  const std::optional<TOutputKind> output = OutputOf(to);
  std::vector<TSourceProblem> problems;
  TCheckStop stop;
  const TCheckSummary summary = Guarded(path, [&] {
    const py::gil_scoped_release free;
    TSourceChecker checker(separator);
    checker.CheckFor(output.value_or(TOutputKind::OdvSheet));
    checker.SetStrictFields(strictFields);
    return checker.Check(
        path, layout == 0 ? std::nullopt : std::optional<int>(layout),
        [&](const TSourceProblem& problem) { problems.push_back(problem); }, &stop);
  });
  stop.RaisePending();
  py::list records;
  for (const TSourceProblem& problem : problems)
    records.append(ProblemRecord(problem));
  py::dict totals;
  totals["layout"] = summary.LayoutIndex;
  totals["lines"] = summary.Lines;
  totals["stations"] = summary.Stations;
  totals["data_records"] = summary.DataRecords;
  totals["unknown_format"] = summary.UnknownFormat;
  totals["notices"] = summary.Notices;
  return py::make_tuple(records, totals);
}

py::dict Convert(const std::string& source, const std::string& target, int layout,
                 const std::optional<std::string>& to, bool overwrite,
                 const std::vector<std::pair<std::string, std::string>>& attributes,
                 const std::string& separator, bool strictFields, py::object progress) {
  TRunSettings settings;
  settings.DecimalSeparator = separator;
  settings.Output = OutputOf(to);
  settings.PortablePaths = PortablePathsAsked();
  // An option holds an attribute as NAME=VALUE: a name cannot hold the '='.
  for (const auto& [name, value] : attributes) {
    if (name.find('=') != std::string::npos)
      throw py::value_error("the attribute name '" + name + "' holds an '='");
  }
  settings.Options = AttributeOptions(attributes);
  if (strictFields) settings.Options.push_back({"STRICT_FIELDS", "YES"});
  // As the run would refuse them, before the target is touched.
  if (const TMessageText refusal = OutputOptionsRefusal(settings.Options); !refusal.Empty())
    throw py::value_error(refusal.English());
  TConversionRun run(std::move(settings));
  TPythonHost host(std::move(progress), [&run] { run.RequestStop(); });
  host.Overwrite = overwrite;
  const TRunOutcome outcome = Guarded(source, [&] {
    const py::gil_scoped_release free;
    TRunOutcome result = run.Run(source, target, layout, host);
    host.Finish();
    return result;
  });
  host.RaisePending();
  py::dict result;
  result["kind"] = static_cast<int>(outcome.Kind);
  result["layout"] = outcome.LayoutIndex;
  result["line"] = outcome.Line;
  result["failure"] = outcome.FailureText;
  result["io_code"] = outcome.IoCode;
  result["io_errno"] = outcome.IoCode != 0 ? ErrnoOf(outcome.IoCode) : 0;
  result["stations"] = outcome.Written.Stations;
  result["rows"] = outcome.Written.Rows;
  result["field_notices"] = outcome.Written.FieldNotices;
  return result;
}

// Texts of some profiles as Python strings in an object array: `prefix`, the station's bytes
// (up to their first NUL) and, with `numbers`, "_" and the profile's number. One string of
// each in C++: numpy's character functions took seconds for a million stations.
py::array ProfileTexts(const py::array& stations, py::array_t<std::int64_t> picks,
                       const std::string& prefix, bool numbers) {
  const auto width = static_cast<std::size_t>(stations.itemsize());
  const auto* bytes = static_cast<const char*>(stations.data());
  const auto pick = picks.unchecked<1>();
  const auto count = static_cast<std::size_t>(stations.size());
  py::array texts(py::dtype("O"), std::vector<py::ssize_t>{pick.shape(0)});
  auto** out = static_cast<PyObject**>(texts.mutable_data());
  std::string text;
  for (py::ssize_t i = 0; i < pick.shape(0); ++i) {
    const auto at = static_cast<std::size_t>(pick(i));
    if (at >= count) throw py::index_error("no such profile");
    const char* station = bytes + at * width;
    std::size_t length = 0;
    while (length < width && station[length] != '\0')
      ++length;
    text.assign(prefix).append(station, length);
    if (numbers) text.append(1, '_').append(std::to_string(at + 1));
    PyObject* object =
        PyUnicode_DecodeUTF8(text.data(), static_cast<py::ssize_t>(text.size()), "replace");
    if (object == nullptr) throw py::error_already_set();
    Py_XDECREF(out[i]);
    out[i] = object;
  }
  return texts;
}

py::list Layouts() {
  py::list layouts;
  const TLayoutCatalog& catalog = BuiltInLayouts();
  for (int index = 1; index <= catalog.Count(); ++index) {
    const TLayoutDescription& description = catalog.At(index).Description();
    py::list columns;
    for (const TColumn& column : description.Columns) {
      columns.append(py::make_tuple(std::string(column.Name), std::string(column.Unit),
                                    column.Field.StartColumn, column.Field.Length,
                                    column.Field.Decimals));
    }
    // As the NetCDF output names and describes them.
    py::list variables;
    for (const TNetCdfLevelVariable& variable : NetCdfLevelVariables(description)) {
      py::dict entry;
      entry["name"] = variable.Name;
      entry["standard_name"] = std::string(variable.StandardName);
      entry["units"] = std::string(variable.Units);
      entry["float32"] = variable.IsFloat;
      py::list attributes;
      for (const auto& [name, value] : variable.Attributes)
        attributes.append(py::make_tuple(name, value));
      entry["attributes"] = attributes;
      entry["flag_name"] = variable.FlagName;
      py::list flagAttributes;
      for (const auto& [name, value] : variable.FlagAttributes)
        flagAttributes.append(py::make_tuple(name, value));
      entry["flag_attributes"] = flagAttributes;
      py::list flagValues;
      for (const std::int8_t value : NetCdfFlagValues)
        flagValues.append(value);
      entry["flag_values"] = flagValues;
      entry["fill_value"] = variable.IsFloat ? double{NetCdfFloatFill} : NetCdfDoubleFill;
      variables.append(entry);
    }
    py::dict layout;
    layout["index"] = index;
    layout["name"] = std::string(description.Name);
    layout["columns"] = columns;
    layout["variables"] = variables;
    py::list globals;
    for (const auto& [name, value] : NetCdfFixedGlobalAttributes(description))
      globals.append(py::make_tuple(name, value));
    layout["global_attributes"] = globals;
    layouts.append(layout);
  }
  return layouts;
}

}  // namespace

}  // namespace sondrix::python

PYBIND11_MODULE(_sondrix, module) {
  using namespace sondrix::python;
  namespace s = sondrix;
  module.doc() = "The Sondrix engine: station files read into arrays, checked and converted.";
  module.attr("__version__") = std::string(s::SondrixVersion);
  module.def("layouts", &Layouts, "The layouts the engine reads, in detection order.");
  module.def(
      "netcdf_extent_attributes",
      [](double latitudeMin, double latitudeMax, double longitudeMin, double longitudeMax,
         std::int64_t timeMin, std::int64_t timeMax) {
        py::list attributes;
        for (const auto& [name, value] : s::NetCdfExtentAttributes(
                 {latitudeMin, latitudeMax, longitudeMin, longitudeMax, timeMin, timeMax}))
          attributes.append(py::make_tuple(name, value));
        return attributes;
      },
      "The NetCDF output's global attributes of the profiles' extents, as (name, text).");
  module.def(
      "detect",
      [](const py::bytes& firstLine) { return s::BuiltInLayouts().Detect(std::string(firstLine)); },
      "The layout a first line names (the first layout when none accepts it).");
  module.def(
      "is_station_record",
      [](int layout, const py::bytes& line) {
        return s::BuiltInLayouts().At(layout).IsStationRecord(std::string(line));
      },
      "Whether the layout reads the line as a station record.");
  module.def("read", &Read, py::arg("path"), py::arg("layout") = 0, py::arg("levels") = true,
             py::arg("decimal_separator") = ".", py::arg("strict_fields") = false,
             py::arg("progress") = py::none());
  module.def("read_profiles", &ReadProfiles, py::arg("path"), py::arg("layout"), py::arg("offsets"),
             py::arg("lines"), py::arg("row_sizes"), py::arg("strict_fields") = false);
  module.def("profile_texts", &ProfileTexts, py::arg("stations"), py::arg("picks"),
             py::arg("prefix"), py::arg("numbers"));
  module.def("check", &Check, py::arg("path"), py::arg("layout") = 0, py::arg("to") = py::none(),
             py::arg("decimal_separator") = ".", py::arg("strict_fields") = false);
  module.def("convert", &Convert, py::arg("source"), py::arg("target"), py::arg("layout") = 0,
             py::arg("to") = py::none(), py::arg("overwrite") = false,
             py::arg("attributes") = std::vector<std::pair<std::string, std::string>>{},
             py::arg("decimal_separator") = ".", py::arg("strict_fields") = false,
             py::arg("progress") = py::none());
}
