#include "UserAttributes.h"

#include <QFile>
#include <string>

#include "NetCdfAttributes.h"

namespace sondrix {

TUserAttributes ReadUserAttributes() {
  TUserAttributes found;
  const std::string path = NetCdfAttributesFile();
  found.Path = QFile::decodeName(QByteArray::fromStdString(path));
  if (path.empty()) return found;
  const TAttributesFile file = ReadAttributesFile(path);
  if (file.Missing) return found;
  if (file.NotRegular) {
    found.State = TUserAttributes::TState::NoPlainFile;
    return found;
  }
  if (!file.Opened) {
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
