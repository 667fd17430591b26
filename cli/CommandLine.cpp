#include "CommandLine.h"

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Messages.h"
#include "SondrixVersion.h"
#include "sondrix/BatchTargets.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix::cli {

namespace {

// Long-only options take values past any character.
enum : int {
  DecimalSeparatorOption = 256,
  LogOption,
  VersionOption,
  CheckOption,
  FormatOption,
  SyncOption,
  ToOption,
  AttributeOption,
  InPlaceOption,
  StrictFieldsOption,
  AttributesFromOption,
  OutputOptionOption
};

// The options of whole archives, numbered apart so other options can be added above.
enum : int {
  FollowOption = 320,
  IncludeOption,
  ExcludeOption,
  SummaryOption,
};

constexpr std::array<option, 24> LongOptions{{
    {"layout", required_argument, nullptr, 'l'},
    {"yes", no_argument, nullptr, 'y'},
    {"quiet", no_argument, nullptr, 'q'},
    {"decimal-separator", required_argument, nullptr, DecimalSeparatorOption},
    {"log", required_argument, nullptr, LogOption},
    {"target-dir", required_argument, nullptr, 'd'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VersionOption},
    {"check", no_argument, nullptr, CheckOption},
    {"format", required_argument, nullptr, FormatOption},
    {"sync", no_argument, nullptr, SyncOption},
    {"in-place", no_argument, nullptr, InPlaceOption},
    {"to", required_argument, nullptr, ToOption},
    {"attribute", required_argument, nullptr, AttributeOption},
    {"attributes-from", required_argument, nullptr, AttributesFromOption},
    {"strict-fields", no_argument, nullptr, StrictFieldsOption},
    {"option", required_argument, nullptr, OutputOptionOption},
    {"recursive", no_argument, nullptr, 'r'},
    {"follow", no_argument, nullptr, FollowOption},
    {"include", required_argument, nullptr, IncludeOption},
    {"exclude", required_argument, nullptr, ExcludeOption},
    {"jobs", required_argument, nullptr, 'j'},
    {"summary", required_argument, nullptr, SummaryOption},
    {nullptr, 0, nullptr, 0},
}};

// The leading ':' makes a missing value report ':' instead of '?'.
constexpr const char* ShortOptions = ":l:yqd:hrj:";

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

constexpr std::string_view AutoLayout = "auto";

// The catalog's layout names, then auto: "511, 31 or auto" with these separators.
std::string LayoutChoices(const TLayoutCatalog& layouts, std::string_view separator,
                          std::string_view lastSeparator) {
  std::string choices;
  for (int layoutIndex = 1; layoutIndex <= layouts.Count(); ++layoutIndex) {
    if (layoutIndex > 1) choices += separator;
    choices += layouts.At(layoutIndex).Description().Name;
  }
  return choices + std::string(lastSeparator) + std::string(AutoLayout);
}

// The names of the catalog's layouts: "511 or 31".
std::string LayoutNames(const TLayoutCatalog& layouts) {
  std::string names;
  for (int layoutIndex = 1; layoutIndex <= layouts.Count(); ++layoutIndex) {
    if (layoutIndex > 1) names += layoutIndex == layouts.Count() ? Tr(" or ") : ", ";
    names += layouts.At(layoutIndex).Description().Name;
  }
  return names;
}

// A --layout value: a layout's name, or auto (none); false for anything else.
bool ReadLayout(const TLayoutCatalog& layouts, std::string_view value,
                std::optional<int>& layoutIndex) {
  if (value == AutoLayout) {
    layoutIndex.reset();
    return true;
  }
  if (const std::optional<int> index = layouts.IndexOfName(value)) {
    layoutIndex = index;
    return true;
  }
  return false;
}

// An option of the help text: its words, then its description from the 31st column on, or on
// the next line when the words reach that far.
std::string HelpOption(std::string_view words, std::string_view description) {
  constexpr std::size_t DescriptionColumn = 30;
  const std::string line = "  " + std::string(words);
  if (line.size() + 2 > DescriptionColumn) {
    return line + "\n" + std::string(DescriptionColumn, ' ') + std::string(description);
  }
  return line + std::string(DescriptionColumn - line.size(), ' ') + std::string(description);
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A -j value: 1 to 1024 files at once; none for anything else.
std::optional<unsigned> ReadJobs(std::string_view value) {
  constexpr unsigned MostJobs = 1024;
  if (value.empty() || value.size() > 4) return std::nullopt;
  unsigned jobs = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    jobs = jobs * 10 + static_cast<unsigned>(c - '0');
  }
  if (jobs == 0 || jobs > MostJobs) return std::nullopt;
  return jobs;
}

// -r: the operands are folders (or files) under which the sources are found when the batch
// starts; the targets' collisions are checked then, before any file is touched.
std::string TreeOperands(TCliOptions& options, const std::optional<std::string>& folder,
                         std::vector<std::string> operands) {
  if (!folder) return Tr("-r needs a target folder: -d DIR");
  if (!IsFolder(*folder)) return Tr("-d: {1} is not a folder", {Quoted(*folder)});
  if (operands.empty()) return Tr("missing SOURCE");
  for (const std::string& root : operands) {
    if (root.empty()) return Tr("a SOURCE is empty");
  }
  options.Tree.TargetFolder = *folder;
  options.BatchFolder = *folder;
  options.Tree.TargetExtension =
      OutputEntry(options.Output.value_or(TOutputKind::OdvSheet)).Extension;
  options.Tree.Roots = std::move(operands);
  return {};
}

// Reads the options; returns the usage error, empty when there is none.
std::string ReadOptions(int argc, char* argv[], const TLayoutCatalog& layouts, TCliOptions& options,
                        std::optional<std::string>& folder) {
  optind = 0;  // glibc: start afresh, so parsing can be repeated
  opterr = 0;  // our own messages, prefixed with the program's name
  for (;;) {
    const int option = getopt_long(argc, argv, ShortOptions, LongOptions.data(), nullptr);
    if (option == -1) return {};
    const std::string value = optarg != nullptr ? optarg : "";
    switch (option) {
      case 'l':
        if (!ReadLayout(layouts, value, options.LayoutIndex)) {
          return Tr("invalid layout {1} (choose {2})",
                    {Quoted(value), LayoutChoices(layouts, ", ", Tr(" or "))});
        }
        break;
      case 'y':
        options.AssumeYes = true;
        break;
      case 'q':
        options.Quiet = true;
        break;
      case DecimalSeparatorOption:
        if (value.empty()) return Tr("the decimal separator must not be empty");
        options.DecimalSeparator = value;
        break;
      case LogOption:
        if (value.empty()) return Tr("--log needs a file name");
        options.LogPath = value;
        break;
      case 'd':
        folder = value;
        break;
      case 'h':
        options.ShowHelp = true;
        break;
      case VersionOption:
        options.ShowVersion = true;
        break;
      case CheckOption:
        options.Check = true;
        break;
      case SyncOption:
        options.Sync = true;
        break;
      case InPlaceOption:
        options.InPlace = true;
        break;
      case StrictFieldsOption:
        options.StrictFields = true;
        break;
      case FormatOption:
        if (value == "text") {
          options.Format = TReportFormat::Text;
        } else if (value == "json") {
          options.Format = TReportFormat::Json;
        } else {
          return Tr("invalid format {1} (choose text or json)", {Quoted(value)});
        }
        break;
      case ToOption:
        if (const std::optional<TOutputKind> kind = OutputKindOfName(value)) {
          options.Output = kind;
        } else if (value == "netcdf") {
          return Tr("this build cannot write NetCDF");
        } else {
          return Tr("invalid target format {1} (choose odv or netcdf)", {Quoted(value)});
        }
        break;
      case AttributesFromOption:
        options.AttributesFrom = value;
        break;
      case AttributeOption: {
        const std::size_t equals = value.find('=');
        if (equals == 0 || equals == std::string::npos) return Tr("--attribute needs NAME=VALUE");
        options.Attributes.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        break;
      }
      case OutputOptionOption: {
        const std::size_t equals = value.find('=');
        if (equals == 0 || equals == std::string::npos) return Tr("--option needs NAME=VALUE");
        options.OutputOptions.push_back({value.substr(0, equals), value.substr(equals + 1)});
        break;
      }
      case 'r':
        options.Tree.Recursive = true;
        break;
      case FollowOption:
        options.Tree.FollowLinks = true;
        break;
      case IncludeOption:
      case ExcludeOption:
        if (value.empty()) return Tr("a pattern of --include or --exclude must not be empty");
        (option == IncludeOption ? options.Tree.Include : options.Tree.Exclude).push_back(value);
        break;
      case 'j': {
        const std::optional<unsigned> jobs = ReadJobs(value);
        if (!jobs) return Tr("invalid number of jobs {1} (a whole number from 1)", {Quoted(value)});
        options.Parallel = jobs;
        break;
      }
      case SummaryOption:
        if (value == "text") {
          options.Summary = TSummaryFormat::Text;
        } else if (value == "json") {
          options.Summary = TSummaryFormat::Json;
        } else if (value == "none") {
          options.Summary = TSummaryFormat::None;
        } else {
          return Tr("invalid summary {1} (choose text, json or none)", {Quoted(value)});
        }
        break;
      case ':':
        return Tr("option {1} requires a value", {Quoted(argv[optind - 1])});
      default:  // '?': unknown, or an ambiguous abbreviation of a long option
        if (optopt != 0) return Tr("unknown option {1}", {Quoted(std::string("-") + char(optopt))});
        return Tr("unknown option {1}", {Quoted(argv[optind - 1])});
    }
  }
}

// --check reads its sources and writes nothing: no target, no folder, no log.
std::string CheckOperands(TCliOptions& options, const std::optional<std::string>& folder,
                          std::vector<std::string> operands) {
  if (folder) return Tr("--check writes no target: drop -d");
  if (options.LogPath) return Tr("--check writes no log: drop --log");
  if (operands.empty()) return Tr("missing SOURCE");
  for (const std::string& source : operands) {
    if (source.empty()) return Tr("a SOURCE is empty");
  }
  options.Sources = std::move(operands);
  return {};
}

}  // namespace

namespace {

// The attributes of the file the options name, or of the user's file where it exists, before
// those of --attribute, which replace them by name. A failure's message, else empty.
std::string ReadAttributes(TCliOptions& options) {
  const bool named = options.AttributesFrom.has_value();
  const std::string path = named ? *options.AttributesFrom : NetCdfAttributesFile();
  if (path.empty()) return {};
  TAttributesFile file = ReadAttributesFile(path);
  if (!file.Opened) {
    // The user's own file is optional; one that is there but cannot be used is reported.
    if (!named && file.Missing) return {};
    if (file.NotRegular) return Tr("{1} is not a regular file of attributes", {Quoted(path)});
    return Tr("cannot read the attributes of {1}: {2}", {Quoted(path), std::strerror(file.Errno)});
  }
  if (file.BadLine != 0) {
    return Tr("{1}, line {2}: an attribute needs NAME=VALUE",
              {Quoted(path), std::to_string(file.BadLine)});
  }
  TAttributeList& attributes = file.Attributes;
  options.AttributesFrom = path;
  attributes.insert(attributes.end(), options.Attributes.begin(), options.Attributes.end());
  options.Attributes = std::move(attributes);
  return {};
}

}  // namespace

TParsedCommandLine ParseCommandLine(int argc, char* argv[], const TLayoutCatalog& layouts) {
  TParsedCommandLine parsed;
  TCliOptions& options = parsed.Options;
  std::optional<std::string> folder;
  parsed.UsageError = ReadOptions(argc, argv, layouts, options, folder);
  if (!parsed.UsageError.empty() || options.ShowHelp || options.ShowVersion) return parsed;
  if (options.Check && options.AttributesFrom) {
    parsed.UsageError = Tr("--check writes no target: drop --attributes-from");
    return parsed;
  }
  if (options.Check && !options.OutputOptions.empty()) {
    parsed.UsageError = Tr("--check writes no target: drop --option");
    return parsed;
  }
  // Before any file is touched, naming the option.
  parsed.UsageError = Tr(OutputOptionsRefusal(options.OutputOptions));
  if (!parsed.UsageError.empty()) return parsed;
  if (!options.Check) {
    parsed.UsageError = ReadAttributes(options);
    if (!parsed.UsageError.empty()) return parsed;
  }

  std::vector<std::string> operands(argv + optind, argv + argc);
  // With --check, --to only chooses whose conversion the check answers for.
  if (options.Check && !options.Attributes.empty()) {
    parsed.UsageError = Tr("--check writes no target: drop --attribute");
    return parsed;
  }
  if (options.Check) {
    parsed.UsageError = CheckOperands(options, folder, std::move(operands));
    return parsed;
  }
  if (options.Format) {
    parsed.UsageError = Tr("--format applies to --check only");
    return parsed;
  }
  if (options.Tree.Recursive) {
    parsed.UsageError = TreeOperands(options, folder, std::move(operands));
    return parsed;
  }
  if (options.Tree.FollowLinks || !options.Tree.Include.empty() || !options.Tree.Exclude.empty()) {
    parsed.UsageError = Tr("--follow, --include and --exclude apply to -r only");
    return parsed;
  }
  if (!folder) {
    if (operands.empty()) {
      parsed.UsageError = Tr("missing SOURCE and TARGET");
    } else if (operands.size() == 1) {
      parsed.UsageError = Tr("missing TARGET after {1}", {Quoted(operands[0])});
    } else if (operands.size() > 2) {
      parsed.UsageError = Tr("too many operands (convert several files with -d DIR)");
    } else if (!options.Output && OutputKindOfTarget(operands[1]) == TOutputKind::NetCdf &&
               !OutputKindOfName("netcdf")) {
      // Named by its extension alone, a format that this build lacks is the user's mistake too.
      parsed.UsageError = Tr("this build cannot write NetCDF");
    } else {
      options.Jobs.push_back({operands[0], operands[1]});
    }
    return parsed;
  }

  if (!IsFolder(*folder)) {
    parsed.UsageError = Tr("-d: {1} is not a folder", {Quoted(*folder)});
    return parsed;
  }
  if (operands.empty()) {
    parsed.UsageError = Tr("missing SOURCE");
    return parsed;
  }
  options.BatchFolder = *folder;
  for (std::string& source : operands) {
    std::string target = TargetPathInFolder(
        *folder, source, OutputEntry(options.Output.value_or(TOutputKind::OdvSheet)).Extension);
    if (target.empty()) {
      parsed.UsageError = Tr("{1} names no file", {Quoted(source)});
      options.Jobs.clear();
      return parsed;
    }
    options.Jobs.push_back({std::move(source), std::move(target)});
  }
  // One target per source, none of them a source: checked before any file is touched.
  parsed.UsageError = Tr(BatchCollision(options.Jobs));
  if (!parsed.UsageError.empty()) options.Jobs.clear();
  return parsed;
}

// The help in Russian, paragraph for paragraph as the English one below.
std::string RussianUsageText(const TLayoutCatalog& layouts) {
  return R"(Использование: sondrix-convert [ПАРАМЕТР]... ИСТОЧНИК ЦЕЛЬ
        или: sondrix-convert [ПАРАМЕТР]... -d ПАПКА ИСТОЧНИК...
        или: sondrix-convert [ПАРАМЕТР]... -r -d ПАПКА КАТАЛОГ...
        или: sondrix-convert --check [ПАРАМЕТР]... ИСТОЧНИК...
Преобразует станционные данные TGM-3M (формат )" +
         LayoutNames(layouts) + R"() в таблицу ODV
или в файл NetCDF с профилями CF.

Первая форма преобразует ИСТОЧНИК в ЦЕЛЬ. Вторая преобразует каждый ИСТОЧНИК в
ПАПКУ, называя выходной файл по исходному с расширением .txt (.nc при
--to=netcdf); после неудачного файла она продолжает. Третья преобразует все
исходные файлы в каждом КАТАЛОГЕ в те же относительные пути внутри ПАПКИ,
создавая папки по мере надобности. Последняя перечисляет все строки каждого
ИСТОЧНИКА, на которых остановилось бы его преобразование, и ничего не пишет.

Параметры:
  -d, --target-dir=ПАПКА      преобразовать каждый ИСТОЧНИК в папку ПАПКА
)" +
         HelpOption("-l, --layout=" + LayoutChoices(layouts, "|", "|"),
                    "формат источника; auto (по умолчанию) берёт 511,") +
         R"(
                              если в столбцах 6-8 первой строки стоит 511,
                              иначе 31, если в столбцах 1-2 стоит 31, иначе 511
  -y, --yes                   перезаписывать выходной файл без вопроса
      --decimal-separator=РАЗД
                              десятичный разделитель координат (по умолчанию
                              из локали: LC_ALL, LC_NUMERIC или LANG)
      --log=ФАЙЛ              дописывать строки журнала формата 511 в ФАЙЛ
                              (неизменные английские строки для сценариев)
      --to=odv|netcdf         формат выходного файла: таблица ODV (по
                              умолчанию) или файл NetCDF-4 с профилями CF,
                              его же выбирает ЦЕЛЬ с окончанием .nc; с -d
                              выходные файлы называются ИМЯ.nc
      --attribute=ИМЯ=ЗНАЧЕНИЕ
                              глобальный атрибут файла NetCDF, добавленный
                              или заменяющий собственный (можно повторять)
      --attributes-from=ФАЙЛ  глобальные атрибуты файлов NetCDF, по одной строке
                              ИМЯ=ЗНАЧЕНИЕ, до --attribute; по умолчанию из
                              $XDG_CONFIG_HOME/sondrix/netcdf-attributes
      --strict-fields         файл NetCDF не принимает поле с пробелом после
                              цифры ('2975 ') или обрезанное концом строки,
                              вместо того чтобы читать пробелы как нули
                              (29.750) и считать такие поля; с --check такие
                              поля — ошибки, а не замечания
      --option=ИМЯ=ЗНАЧЕНИЕ   параметр создания выходного файла в его формате,
                              например DEFLATE_LEVEL=9 для NetCDF (можно
                              повторять)
  -q, --quiet                 не выводить сообщений об успехе
      --sync                  записывать каждый выходной файл на диск (fsync)
                              до того, как он получит своё имя, и его папку
                              после, чтобы он пережил отключение питания
                              целым; медленнее
      --in-place              записывать файл с несколькими жёсткими ссылками
                              на месте, чтобы все его имена видели новое
                              содержимое (остановленный или убитый запуск
                              оставит его неполным под каждым именем)
  -r, --recursive             операнды — папки: преобразовать исходные файлы
                              в них, в порядке имён, в те же относительные
                              пути внутри ПАПКИ (-d)
      --include=ШАБЛОН        с -r преобразовать файлы с именами по ШАБЛОНУ
                              (можно повторять; по умолчанию *.dat и *.DAT)
      --exclude=ШАБЛОН        с -r пропустить файлы и папки с именами по
                              ШАБЛОНУ (можно повторять)
      --follow                с -r переходить по символическим ссылкам в
                              папках (каждая папка обходится один раз)
  -j, --jobs=N                преобразовывать N файлов сразу (по умолчанию по
                              одному на процессор); сообщения идут в порядке
                              файлов
      --summary=text|json|none
                              в конце пакета строка сводки в стандартный
                              поток ошибок (text; по умолчанию только на
                              терминале) или один объект JSON в стандартный
                              вывод
  -h, --help                  показать эту справку и выйти
      --version               показать версию и выйти
      --check                 перечислить ошибки каждого ИСТОЧНИКА: все
                              строки, на которых остановилось бы его
                              преобразование; после ошибки проверка
                              продолжается со следующей записи станции.
                              Каждый ИСТОЧНИК читается один раз: подойдёт
                              канал или '-' для стандартного ввода. С
                              --to=netcdf также каждое поле, которое NetCDF
                              не может хранить как число, и каждая
                              несуществующая дата. Поля с пробелами после
                              цифр, прочитанными как нули, перечисляются как
                              замечания, которые не меняют код возврата
      --format=text|json      с --check: по строке "ИСТОЧНИК:СТРОКА: сообщение"
                              на ошибку (text, по умолчанию) или JSON Lines:
                              объект на ошибку и сводка на источник

Существующий выходной файл перезаписывается только после ответа «да»: если
стандартный ввод — терминал, вопрос с именем файла задаётся на терминале
(/dev/tty), и Enter означает «да»; иначе файл не трогается без -y.

ИСТОЧНИК должен быть обычным файлом, так как он читается дважды: канал,
устройство, папка или '-' (стандартный ввод) отвергаются до того, как тронут
выходной файл. С -d два источника с общим выходным файлом или выходной файл,
который сам — ИСТОЧНИК, останавливают всю команду до того, как тронут
какой-либо файл.

Выходной файл пишется во временный файл в своей папке и получает своё имя
только по окончании преобразования (также на неверной строке, со строками до
неё), так что существующий файл до тех пор остаётся прежним, а запуск,
который не удался, был остановлен или убит, не оставляет недописанного
файла. Файл с несколькими жёсткими ссылками заменяется так же: он получает
новый файл, а другие его имена сохраняют старое содержимое (кроме
--in-place). Канал или устройство пишется на месте. С -d выходные файлы
пишутся только внутри ПАПКИ: символическая ссылка на месте выходного файла
или в папке внутри ПАПКИ, канал или устройство там отвергаются, и пакет
продолжается. Одиночная ЦЕЛЬ может быть символической ссылкой на файл, но не
в никуда. Файл --log не может быть ни ИСТОЧНИКОМ, ни выходным файлом запуска.

SIGINT (Ctrl-C), SIGTERM и SIGHUP останавливают преобразование перед
следующей строкой; начатый файл удаляется, а пакет останавливается после
этого файла (с -j — после файлов в работе, каждый остановлен и удалён так же).

Код возврата:
  0   преобразовано
  1   неверный формат файла (сообщение называет строку)
  2   неизвестный формат файла
  3   сбой ввода-вывода (файл не найден, доступ запрещён, диск заполнен,
      источник не обычный файл, журнал не записывается, ...) или нехватка
      памяти
  4   выходной файл существует, и перезапись не подтверждена
  64  ошибка использования или выходные файлы пакета совпадают
  70  внутренняя ошибка: сбой программы (сообщение называет строку)
  128+N  прервано сигналом N: 130 SIGINT, 143 SIGTERM, 129 SIGHUP
Для нескольких файлов — наибольший код среди них. С --check: 0 ошибок нет,
1 найдены ошибки, 2 неизвестный формат файла, 3 сбой ввода-вывода.

Вывод --check для источника с неверным кодом типа в строке 3, как текст:
  st.dat:3: запись данных: неверный код типа: в столбцах 6-8 стоит "513", ожидается "512"
и замечание о поле с пробелом после цифр:
  st.dat:4: замечание: запись данных: Температура (столбцы 19-22): «152 » — пробелы
  после цифр прочитаны как нули: 15.2
и с --format=json — ошибка (здесь сокращена), затем сводка по источнику:
  {"source":"st.dat","line":3,"severity":"error","record":"data record",...}
  {"source":"st.dat","problems":1,"lines":5,"stations":2,...}
)";
}

namespace {

// The formats come from the catalog too: a build without NetCDF says so.
std::string FormatsLine() {
  std::string names;
  for (const TOutputEntry& format : OutputFormats()) {
    if (!names.empty()) names += ", ";
    names += std::string(format.Name) + " (" + std::string(format.Extension) + ")";
  }
  return Tr("Target formats of this build: {1}", {names}) + "\n";
}

}  // namespace

static std::string UsageBody(const TLayoutCatalog& layouts) {
  // The layouts come from the catalog, so the help cannot offer one the program lacks.
  if (MessageLanguage() == TLanguage::Russian) return RussianUsageText(layouts);
  return R"(Usage: sondrix-convert [OPTION]... SOURCE TARGET
  or:  sondrix-convert [OPTION]... -d DIR SOURCE...
  or:  sondrix-convert [OPTION]... -r -d DIR FOLDER...
  or:  sondrix-convert --check [OPTION]... SOURCE...
Convert TGM-3M station data (layout )" +
         LayoutNames(layouts) + R"() into an ODV spreadsheet file,
or into a NetCDF file of CF profiles.

The first form converts SOURCE into TARGET. The second converts each SOURCE into
DIR, naming the target after the source with its extension replaced by .txt
(.nc with --to=netcdf); it goes on after a failed file. The third converts
every source under each FOLDER into the same relative path under DIR, making
folders as needed. The last lists every line of each SOURCE at which its
conversion would stop, and writes nothing.

Options:
  -d, --target-dir=DIR        convert every SOURCE into the folder DIR
)" +
         HelpOption("-l, --layout=" + LayoutChoices(layouts, "|", "|"),
                    "source layout; auto (the default) takes 511 when") +
         R"(
                              columns 6-8 of the first line hold 511, else 31
                              when columns 1-2 hold 31, else 511
  -y, --yes                   overwrite an existing target without asking
      --decimal-separator=SEP
                              decimal separator of the coordinates (default:
                              the locale's, from LC_ALL, LC_NUMERIC or LANG)
      --log=FILE              append the log lines of layout-511 runs to FILE
      --to=odv|netcdf         target format: the ODV spreadsheet (the default),
                              or a NetCDF-4 file of CF profiles, also chosen by
                              a TARGET ending in .nc; with -d, targets are
                              named NAME.nc
      --attribute=NAME=VALUE  a global attribute of a NetCDF target, added or
                              replacing the program's own (repeatable)
      --attributes-from=FILE  global attributes of NetCDF targets, one NAME=VALUE
                              a line, before --attribute; by default from
                              $XDG_CONFIG_HOME/sondrix/netcdf-attributes
      --strict-fields         a NetCDF target refuses a field with a blank after
                              a digit ('2975 ') or cut short by its line,
                              instead of reading its blanks as zeros (29.750)
                              and counting it; with --check, lists them as
                              problems instead of notices
      --option=NAME=VALUE     a creation option of the target's format, such as
                              DEFLATE_LEVEL=9 of NetCDF (repeatable)
  -q, --quiet                 print no success messages
      --sync                  put each target on the disk (fsync) before it
                              takes its name, and its folder after, so that it
                              survives a power cut whole; slower
      --in-place              write a target that has several hard links where
                              it stands, so that all its names see the new
                              content (a stopped or killed run leaves it
                              partial under every name)
  -r, --recursive             the operands are folders: convert the sources
                              under them, in the order of their names, into
                              the same relative paths under DIR (-d)
      --include=GLOB          with -r, convert the files whose names match
                              GLOB (repeatable; default: *.dat and *.DAT)
      --exclude=GLOB          with -r, skip the files and folders whose names
                              match GLOB (repeatable)
      --follow                with -r, follow symbolic links in the folders
                              (each folder is entered once)
  -j, --jobs=N                convert N files at once (default: one for each
                              processor); the messages keep the files' order
      --summary=text|json|none
                              at the end of a batch, a summary line on
                              standard error (text; by default on a terminal
                              only), or one JSON object on standard output
  -h, --help                  show this help and exit
      --version               show the version and exit
      --check                 list the problems of each SOURCE: every line at
                              which its conversion would stop; after a problem
                              the check goes on at the next station record.
                              It reads each SOURCE once: a pipe, or '-' for
                              standard input, will do. With --to=netcdf, also
                              every field that NetCDF cannot store as a
                              number and every date that does not exist.
                              Fields with blanks after their digits, read as
                              zeros, are listed as notices, which leave the
                              exit status alone
      --format=text|json      with --check: one "SOURCE:LINE: message" line per
                              problem (text, the default), or JSON Lines: one
                              object per problem and a summary per source

An existing target is overwritten only after a Yes: when standard input is a
terminal, the question naming the target is asked on the terminal (/dev/tty),
and Enter answers Yes; otherwise the target is left alone unless -y is given.

A SOURCE must be a regular file, since it is read twice: a pipe, a device, a
folder or '-' (standard input) is refused before the target is touched. With
-d, two sources that would share a target, or a target that is itself a
SOURCE, stop the whole command before any file is touched.

A target is written to a temporary file in its folder and takes its name only
when the conversion ends (also at a wrong line, with the rows before it), so an
existing target stays as it was until then, and a run that fails, is stopped or
is killed leaves no half-written target. A target with several hard links is
replaced the same way: it takes a new file, and its other names keep the old
content (unless --in-place). A pipe or a device is written in place. With -d,
targets are written only inside DIR: a symbolic link at a target's name or in
a folder below DIR, or a pipe or a device there, is refused and the batch goes
on. A single TARGET may be a symbolic link to a file, never to nothing.
The --log file must be no SOURCE and no target of the run.

SIGINT (Ctrl-C), SIGTERM and SIGHUP stop the conversion before its next row;
the file it began is removed and a batch stops after that file (with -j, after
the files under way, each stopped and removed the same way).

Exit status:
  0   converted
  1   wrong file format (the message names the line)
  2   unknown file format
  3   input/output failure (file not found, access denied, disk full, a
      source that is not a regular file, the log cannot be written, ...) or
      memory that ran out
  4   the target exists and overwriting it was not confirmed
  64  usage error, or targets of a batch that collide
  70  internal error: the program failed (the message names the line)
  128+N  interrupted by signal N: 130 SIGINT, 143 SIGTERM, 129 SIGHUP
With several files, the highest status among them. With --check: 0 no
problems, 1 problems found, 2 unknown file format, 3 input/output failure.

Output of --check for a source whose line 3 has a wrong type code, as text:
  st.dat:3: data record: wrong type code: columns 6-8 hold "513", expected "512"
and a notice, for a field with a blank after its digits:
  st.dat:4: notice: data record: Temperature (columns 19-22): '152 ' has blanks
  after its digits, read as zeros: 15.2
and with --format=json, the problem (shortened here), then the source's summary:
  {"source":"st.dat","line":3,"severity":"error","record":"data record",...}
  {"source":"st.dat","problems":1,"lines":5,"stations":2,...}
)";
}

std::string UsageText(const TLayoutCatalog& layouts) {
  return UsageBody(layouts) + "\n" + FormatsLine();
}

std::string VersionText() {
  return std::string(ProgramName) + " " + std::string(SondrixVersion) + "\n";
}

}  // namespace sondrix::cli
