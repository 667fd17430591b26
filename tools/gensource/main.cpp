// sondrix-gensource: writes large, well-formed station files for benchmarks and soak tests.
#include <getopt.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "SourceGenerator.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using sondrix::gensource::TGeneratorOptions;
using sondrix::gensource::TLineEnds;
using sondrix::gensource::TSourceGenerator;
using sondrix::gensource::TSourceLayout;

constexpr std::string_view Usage =
    R"(Usage: sondrix-gensource [OPTION]... FILE
Writes a generated TGM-3M station file to FILE ('-' for standard output).

  -l, --layout=511|31          source layout (default 511)
  -s, --size=BYTES             whole stations until the file holds at least BYTES
                               (suffixes K, M, G for KiB, MiB, GiB; default 1M)
  -r, --records=N              instead of --size: N data records of one station,
                               in station records of the largest count the layout allows
      --long-line=BYTES        instead of --size: one station whose one data record is
                               BYTES long
      --line-ends=crlf|lf|mixed  line ends (default crlf; mixed picks one per line)
      --seed=N                 seed of the content (default 1); same seed, same bytes
      --whole-fields           never cut a data record short inside a field
      --blanks-after-digits    now and then a number written from its field's left
                               end, blanks after its digits ('152 ')
  -h, --help                   this text
)";

// Output goes out in blocks of this size at least.
constexpr std::size_t BlockSize = std::size_t{4} << 20;

std::optional<std::uint64_t> ParseSize(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t unit = 1;
  switch (text.back()) {
    case 'K':
    case 'k':
      unit = std::uint64_t{1} << 10;
      break;
    case 'M':
    case 'm':
      unit = std::uint64_t{1} << 20;
      break;
    case 'G':
    case 'g':
      unit = std::uint64_t{1} << 30;
      break;
    default:
      break;
  }
  if (unit != 1) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value * unit;
}

struct TCommand {
  TGeneratorOptions Options;
  std::uint64_t Size = std::uint64_t{1} << 20;
  std::optional<std::uint64_t> Records;
  std::optional<std::uint64_t> LongLine;
  std::string Path;
};

// The message of a usage error, or empty.
std::string ParseArguments(int argc, char* argv[], TCommand& command, bool& help) {
  enum {
    LongLineOption = 1000,
    LineEndsOption,
    SeedOption,
    WholeFieldsOption,
    BlanksAfterDigitsOption
  };
  const option options[] = {{"layout", required_argument, nullptr, 'l'},
                            {"size", required_argument, nullptr, 's'},
                            {"records", required_argument, nullptr, 'r'},
                            {"long-line", required_argument, nullptr, LongLineOption},
                            {"line-ends", required_argument, nullptr, LineEndsOption},
                            {"seed", required_argument, nullptr, SeedOption},
                            {"whole-fields", no_argument, nullptr, WholeFieldsOption},
                            {"blanks-after-digits", no_argument, nullptr, BlanksAfterDigitsOption},
                            {"help", no_argument, nullptr, 'h'},
                            {nullptr, 0, nullptr, 0}};
  opterr = 0;
  int c = 0;
  while ((c = getopt_long(argc, argv, ":l:s:r:h", options, nullptr)) != -1) {
    const std::string_view value = optarg != nullptr ? optarg : "";
    switch (c) {
      case 'l':
        if (value == "511") {
          command.Options.Layout = TSourceLayout::Layout511;
        } else if (value == "31") {
          command.Options.Layout = TSourceLayout::Layout31;
        } else {
          return "invalid layout '" + std::string(value) + "' (choose 511 or 31)";
        }
        break;
      case 's':
      case 'r':
      case LongLineOption:
      case SeedOption: {
        const std::optional<std::uint64_t> number = ParseSize(value);
        if (!number) return "invalid number '" + std::string(value) + "'";
        if (c == 's') command.Size = *number;
        if (c == 'r') command.Records = *number;
        if (c == LongLineOption) command.LongLine = *number;
        if (c == SeedOption) command.Options.Seed = *number;
        break;
      }
      case LineEndsOption:
        if (value == "crlf") {
          command.Options.LineEnds = TLineEnds::CrLf;
        } else if (value == "lf") {
          command.Options.LineEnds = TLineEnds::Lf;
        } else if (value == "mixed") {
          command.Options.LineEnds = TLineEnds::Mixed;
        } else {
          return "invalid line ends '" + std::string(value) + "' (choose crlf, lf or mixed)";
        }
        break;
      case WholeFieldsOption:
        command.Options.CutInsideFields = false;
        break;
      case BlanksAfterDigitsOption:
        command.Options.BlanksAfterDigits = true;
        break;
      case 'h':
        help = true;
        return {};
      case ':':
        return "option needs a value";
      default:
        return "unknown option";
    }
  }
  if (command.Records && command.LongLine) return "--records and --long-line exclude each other";
  if (optind + 1 != argc) return "name one output file";
  command.Path = argv[optind];
  return {};
}

struct TFileCloser {
  void operator()(std::FILE* file) const {
    if (file != stdout) std::fclose(file);
  }
};

// Standard output as it is on POSIX: Windows' C library would write each LF as CR LF.
std::FILE* BinaryStdout() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  return stdout;
}

class TOutput {
 public:
  explicit TOutput(const std::string& path)
      : File(path == "-" ? BinaryStdout() : std::fopen(path.c_str(), "wb")), Path(path) {
    if (!File) throw std::runtime_error(path + ": " + std::strerror(errno));
  }

  void Write(std::string& block) {
    if (std::fwrite(block.data(), 1, block.size(), File.get()) != block.size()) {
      throw std::runtime_error(Path + ": " + std::strerror(errno));
    }
    Written += block.size();
    block.clear();
  }

  void Finish() {
    if (std::fflush(File.get()) != 0) throw std::runtime_error(Path + ": " + std::strerror(errno));
  }

  std::uint64_t BytesWritten() const { return Written; }

 private:
  std::unique_ptr<std::FILE, TFileCloser> File;
  std::string Path;
  std::uint64_t Written = 0;
};

void Generate(const TCommand& command) {
  TSourceGenerator generator(command.Options);
  TOutput output(command.Path);
  std::string block;
  block.reserve(BlockSize + 4096);

  if (command.LongLine) {
    generator.AppendLongRecordStation(block, *command.LongLine);
    output.Write(block);
  } else if (command.Records) {
    std::uint64_t left = *command.Records;
    const auto most = static_cast<std::uint64_t>(generator.MaxDataRecords());
    bool first = true;
    do {
      const std::uint64_t take = left < most ? left : most;
      generator.AppendStation(block, static_cast<int>(take), !first);
      first = false;
      left -= take;
      if (block.size() >= BlockSize) output.Write(block);
    } while (left > 0);
    output.Write(block);
  } else {
    while (output.BytesWritten() + block.size() < command.Size) {
      generator.AppendStation(block);
      if (block.size() >= BlockSize) output.Write(block);
    }
    output.Write(block);
  }
  output.Finish();
}

}  // namespace

int main(int argc, char* argv[]) {
  TCommand command;
  bool help = false;
  const std::string error = ParseArguments(argc, argv, command, help);
  if (help) {
    std::cout << Usage;
    return 0;
  }
  if (!error.empty()) {
    std::cerr << "sondrix-gensource: " << error << "\n" << Usage;
    return 2;
  }
  try {
    Generate(command);
  } catch (const std::exception& failure) {
    std::cerr << "sondrix-gensource: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
