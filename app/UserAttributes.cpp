#include "UserAttributes.h"

#include <QFile>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "NetCdfAttributes.h"

namespace sondrix {

namespace {

bool IsMissing(const std::error_condition& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

}  // namespace

TUserAttributes ReadUserAttributes() {
  TUserAttributes found;
  const std::string path = NetCdfAttributesFile();
  found.Path = QFile::decodeName(QByteArray::fromStdString(path));
  if (path.empty()) return found;
  // Looked at before it is opened: a pipe at the name would hold the window until a writer came,
  // and a folder opens as an empty file.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) {
    // As errno names it on every system.
    const std::error_condition condition = error.default_error_condition();
    if (IsMissing(condition)) return found;
    found.State = TUserAttributes::TState::Unreadable;
    found.Errno = condition.value();
    return found;
  }
  if (std::filesystem::is_directory(status)) {
    found.State = TUserAttributes::TState::Unreadable;
    found.Errno = EISDIR;
    return found;
  }
  if (!std::filesystem::is_regular_file(status)) {
    found.State = TUserAttributes::TState::NoPlainFile;
    return found;
  }
  const TAttributesFile file = ReadAttributesFile(path);
  if (!file.Opened) {
    // Removed since it was looked at: as if it had never been there.
    if (IsMissing(std::generic_category().default_error_condition(file.Errno))) return found;
    found.State = TUserAttributes::TState::Unreadable;
    found.Errno = file.Errno;
    return found;
  }
  if (file.BadLine != 0) {
    found.State = TUserAttributes::TState::BadLine;
    found.Line = file.BadLine;
    return found;
  }
  found.State = TUserAttributes::TState::Read;
  found.Options = AttributeOptions(file.Attributes);
  return found;
}

}  // namespace sondrix
