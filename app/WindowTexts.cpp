#include "WindowTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include "ProblemMessage.h"
#include "SondrixVersion.h"
#include "sondrix/IoError.h"
#include "sondrix/LayoutCatalog.h"
#include "sondrix/OutputCatalog.h"

namespace sondrix {

namespace {

QString Path(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

QString Layout(int layoutIndex) {
  const std::string_view name = LayoutName(layoutIndex);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The folder a path names its file in ("." for a bare name).
QString FolderOf(const QString& path) {
  const QFileInfo info(path);
  return info.path().isEmpty() ? QStringLiteral(".") : info.path();
}

// A source that is missing, unreadable or a folder is the file an I/O failure is about, else the
// target.
bool SourceAtFault(const QString& source) {
  const QFileInfo sourceInfo(source);
  return !sourceInfo.exists() || !sourceInfo.isReadable() || sourceInfo.isDir();
}

}  // namespace

// As the run chose it: by the target's extension.
QString TWindowTexts::TargetFormatName(const std::string& targetPath) {
  const TOutputKind kind = OutputKindOfTarget(targetPath).value_or(OutputFormats().front().Kind);
  return kind == TOutputKind::NetCdf ? tr("NetCDF (CF conventions)") : tr("ODV spreadsheet");
}

QString TWindowTexts::WrittenText(const TWrittenSummary& written) {
  QString text = tr("Stations written: %1\nRows written: %2")
                     .arg(QString::number(written.Stations), QString::number(written.Rows));
  if (written.Stations == 0) return text;
  const auto degrees = [](double value) { return QString::number(value, 'f', 3); };
  const auto moment = [](std::int64_t value) { return QString::fromStdString(MomentText(value)); };
  text += QLatin1Char('\n') +
          tr("Dates: %1 to %2").arg(moment(written.FirstMoment), moment(written.LastMoment));
  text +=
      QLatin1Char('\n') + tr("Latitude: %1 to %2 (north positive)")
                              .arg(degrees(written.SouthLatitude), degrees(written.NorthLatitude));
  text +=
      QLatin1Char('\n') + tr("Longitude: %1 to %2 (east positive)")
                              .arg(degrees(written.WestLongitude), degrees(written.EastLongitude));
  if (written.FieldNotices > 0) {
    text += QLatin1Char('\n') + tr("%1 fields with blanks after their digits, read as zeros",
                                   nullptr, PluralCount(written.FieldNotices))
                                    .arg(written.FieldNotices);
  }
  return text;
}

QString TWindowTexts::TargetLeftText(const TRunOutcome& outcome) {
  const QString target = Path(outcome.TargetPath);
  switch (outcome.Left) {
    case TTargetLeft::Nothing:
      return tr("No target file was left at\n%1").arg(target);
    case TTargetLeft::Unchanged:
      return tr("The target file\n%1\nwas not changed.").arg(target);
    case TTargetLeft::Partial:
      return tr("The stations before line %1 were kept in a complete file at\n%2")
          .arg(QString::number(outcome.Line), target);
    case TTargetLeft::InPlace:
      return tr("The target\n%1\nis written where it stands: what went out before the end "
                "went to it.")
          .arg(target);
    case TTargetLeft::Emptied:
      return tr("The target file\n%1\nhas other names and is written where it stands: it was "
                "emptied.")
          .arg(target);
    case TTargetLeft::Whole:
      break;
  }
  return {};
}

QString TWindowTexts::OutcomeBoxText(const TRunOutcome& outcome, const QString& problem,
                                     const QString& attributes) {
  const QString source = Path(outcome.SourcePath);
  const QString target = Path(outcome.TargetPath);
  // Every failure ends with what is at the target's path.
  const QString leftText = TargetLeftText(outcome);
  const QString left = leftText.isEmpty() ? QString() : QLatin1Char('\n') + leftText;
  switch (outcome.Kind) {
    case TRunOutcomeKind::Converted:
      return tr("Conversion successfully completed") + QStringLiteral("\n\n") +
             tr("Target: %1").arg(target) + QLatin1Char('\n') +
             tr("Format: %1").arg(TargetFormatName(outcome.TargetPath)) + QLatin1Char('\n') +
             (attributes.isEmpty() ? QString() : attributes + QLatin1Char('\n')) +
             WrittenText(outcome.Written);
    case TRunOutcomeKind::UnknownFormat:
      return tr("Unknown file format:\n%1\nIts first line is not a layout-%2 station record.")
                 .arg(source, Layout(outcome.LayoutIndex)) +
             left;
    case TRunOutcomeKind::WrongFormat: {
      QString text =
          tr("Wrong file format.\nLine No %1 of\n%2").arg(QString::number(outcome.Line), source);
      // The value the output could not store, as the run found it; else the checker's account.
      const QString cause = !outcome.FailureText.empty() ? FailureCause(outcome) : problem;
      if (!cause.isEmpty()) text += QLatin1Char('\n') + cause;
      return text + left;
    }
    case TRunOutcomeKind::IoFailure:
      return IoFailureText(outcome.IoCode, source, target, outcome.Refusal) + left;
    case TRunOutcomeKind::OutOfMemory:
      return tr("Out of memory at line %1.").arg(QString::number(outcome.Line)) + left;
    case TRunOutcomeKind::InternalError:
      return tr("The program failed at line %1: %2.")
                 .arg(QString::number(outcome.Line), QString::fromStdString(outcome.FailureText)) +
             left;
    case TRunOutcomeKind::Stopped:
      return tr("Conversion stopped.") + left;
    case TRunOutcomeKind::PathsMissing:
      return tr("Specify source and target filenames.");
    case TRunOutcomeKind::Declined:
      break;
  }
  return {};
}

QString TWindowTexts::FailureCause(const TRunOutcome& outcome) {
  if (outcome.ValueProblem)
    return QString::fromStdString(ValueProblemMessage(*outcome.ValueProblem, WindowLanguage()));
  return QString::fromStdString(outcome.FailureText);
}

QString TWindowTexts::LogText(const TRunOutcome& outcome, const std::string& english) {
  // The fixed English lines, byte for byte, where English is the language.
  if (WindowLanguage() == TLanguage::English) return QString::fromStdString(english);
  const QString source = Path(outcome.SourcePath).trimmed();
  const QString target = Path(outcome.TargetPath).trimmed();
  const auto failed = [&](const QString& cause) {
    return tr("- Conversion FROM %1 TO %2 failed: %3").arg(source, target, cause);
  };
  switch (outcome.Kind) {
    case TRunOutcomeKind::Converted:
      return tr("- Conversion FROM %1 TO %2 Successfully completed").arg(source, target);
    case TRunOutcomeKind::UnknownFormat:
      return tr("- Unknown file format: %1").arg(source);
    case TRunOutcomeKind::WrongFormat: {
      QString text = tr(": Wrong file format. File: %1 Line No: %2")
                         .arg(source, QString::number(outcome.Line));
      if (!outcome.FailureText.empty()) text += QStringLiteral(": ") + FailureCause(outcome);
      return text;
    }
    case TRunOutcomeKind::IoFailure:
      return failed(IoFailureCause(outcome.IoCode, source, target, outcome.Refusal));
    case TRunOutcomeKind::OutOfMemory:
      return failed(tr("out of memory"));
    case TRunOutcomeKind::InternalError:
      return failed(
          tr("the program failed at line %1: %2")
              .arg(QString::number(outcome.Line), QString::fromStdString(outcome.FailureText)));
    case TRunOutcomeKind::Stopped:
      return tr("- Conversion FROM %1 TO %2 Stopped").arg(source, target);
    case TRunOutcomeKind::PathsMissing:
    case TRunOutcomeKind::Declined:
      break;
  }
  return QString::fromStdString(english);
}

QString TWindowTexts::StartLine() {
  return tr("Log: Started ");
}

// The code says what failed, not at which file: the file is the one the cause fits (a source
// that is missing or unreadable, else the target).
QString TWindowTexts::IoFailureText(int ioCode, const QString& source, const QString& target,
                                    const TMessageText& refusal) {
  const bool sourceAtFault = SourceAtFault(source);
  const QString file = sourceAtFault ? source : target;
  const QString which = sourceAtFault ? tr("The source file cannot be read:")
                                      : tr("The target file cannot be written:");
  return tr("%1\n%2\nReason: %3.")
      .arg(which, file, IoFailureCause(ioCode, source, target, refusal));
}

QString TWindowTexts::IoFailureCause(int ioCode, const QString& source, const QString& target,
                                     const TMessageText& refusal) {
  const bool sourceAtFault = SourceAtFault(source);
  const QString file = sourceAtFault ? source : target;
  // Whatever the system said of reading a folder.
  if (QFileInfo(source).isDir()) return tr("the source is a folder");
  QString cause;
  switch (ioCode) {
    case io_code::FileNotFound:
      cause = tr("the file does not exist");
      break;
    case io_code::PathNotFound:
      cause = QFileInfo(FolderOf(file)).isDir() ? tr("the name is not valid")
                                                : tr("the folder does not exist");
      break;
    case io_code::AccessDenied:
      if (!sourceAtFault && QFileInfo(target).isDir()) {
        cause = tr("the target is a folder");
      } else if (!sourceAtFault && QFileInfo(FolderOf(target)).isDir() &&
                 !QFileInfo(FolderOf(target)).isWritable()) {
        cause = tr("the folder is read-only");
      } else {
        cause = tr("access is denied");
      }
      break;
    case io_code::DiskFull:
      cause = tr("the disk is full");
      break;
    case io_code::SharingViolation:
      cause = tr("the target is the source");
      break;
    case io_code::TooManyOpenFiles:
      cause = tr("too many files are open");
      break;
    case io_code::WriteFault:
      cause = tr("the NetCDF library failed to write it");
      break;
    case io_code::LockViolation:
      cause = tr("another conversion is writing it");
      break;
    case io_code::TargetRefused:
      // The engine's own words, which name the file and the rule it breaks.
      cause = refusal.Empty() ? tr("it must not be written where it stands")
                              : QString::fromStdString(Formatted(WindowLanguage(), refusal));
      break;
    default:
      if (const int systemErrno = SystemErrnoOf(ioCode); systemErrno != 0) {
        cause = tr("input/output error %1 (%2)")
                    .arg(QString::number(systemErrno),
                         QString::fromLocal8Bit(std::strerror(systemErrno)));
      } else {
        cause = tr("input/output error %1").arg(ioCode);
      }
      break;
  }
  return cause;
}

QString TWindowTexts::OverwriteQuestion(const QString& target, const QString& stationLayout) {
  QString text = tr("The target file already exists:\n%1\n").arg(target);
  if (!stationLayout.isEmpty()) {
    text += tr("It looks like TGM-3M station data (its first line is a layout-%1 station "
               "record), not a spreadsheet.\n")
                .arg(stationLayout);
  }
  return text + tr("Its data will be lost. Replace it?");
}

QString TWindowTexts::SameFile(const QString& path) {
  return tr("The target is the source:\n%1\nConverting a file onto itself would destroy it. "
            "Choose another target file.")
      .arg(path);
}

QString TWindowTexts::StopQuestion() {
  return tr("A conversion is running.\nStop it and remove the unfinished target file?");
}

QString TWindowTexts::NoBatchSources() {
  return tr("There is no file to convert among them: a folder gives its TGM-3M files (*.dat).");
}

QString TWindowTexts::BatchCollision(const QString& collision) {
  return tr("The files cannot be converted into one folder:\n%1.\nNothing was written.")
      .arg(collision);
}

QString TWindowTexts::BatchOverwriteQuestion(int existing, const QString& folder) {
  return tr("%n of the target files already exist in\n%1\nTheir data will be lost. Replace "
            "them?",
            nullptr, existing)
      .arg(folder);
}

QString TWindowTexts::CannotOpen(const QString& path) {
  return tr("The desktop could not open\n%1\nIt may have no program for it.").arg(path);
}

QString TWindowTexts::AttributesUsed(const TUserAttributes& attributes) {
  if (attributes.State == TUserAttributes::TState::Read)
    return tr("NetCDF attributes from %1").arg(attributes.Path);
  // Without HOME there is no folder to look in.
  if (attributes.Path.isEmpty()) return tr("No NetCDF attributes file");
  return tr("No NetCDF attributes file at %1").arg(attributes.Path);
}

QString TWindowTexts::AttributesRefusal(const TUserAttributes& attributes) {
  using TState = TUserAttributes::TState;
  if (attributes.State == TState::BadLine) {
    return tr("The NetCDF attributes file\n%1\nline %2: an attribute needs NAME=VALUE.\nNothing "
              "was written.")
        .arg(attributes.Path, QString::number(attributes.Line));
  }
  QString cause;
  if (attributes.State == TState::NoPlainFile) {
    cause = tr("it is no regular file");
  } else if (attributes.Errno == EISDIR) {
    cause = tr("it is a folder");
  } else if (attributes.Errno == EACCES || attributes.Errno == EPERM) {
    cause = tr("access is denied");
  } else {
    cause = tr("input/output error %1 (%2)")
                .arg(QString::number(attributes.Errno),
                     QString::fromLocal8Bit(std::strerror(attributes.Errno)));
  }
  return tr("The NetCDF attributes file cannot be read:\n%1\nReason: %2.\nNothing was written.")
      .arg(attributes.Path, cause);
}

QString TWindowTexts::About() {
  return tr("Oceanographic data converter\nfrom TGM-3M format\nto ODV spreadsheet and "
            "NetCDF.\n\nVersion "
            "%1\n\nMailto: support@sondrix.example")
      .arg(QString::fromLatin1(SondrixVersion.data(),
                               static_cast<qsizetype>(SondrixVersion.size())));
}

int PluralCount(std::int64_t count) {
  return count <= std::numeric_limits<int>::max() ? static_cast<int>(count)
                                                  : static_cast<int>(count % 100) + 100;
}

namespace {

// The language of the translation installed, as the message catalog names it.
TLanguage& InstalledLanguage() {
  static TLanguage language = TLanguage::English;
  return language;
}

}  // namespace

bool InstallWindowTranslation(const QLocale& locale) {
  InstalledLanguage() = TLanguage::English;
  // The plural forms of the English texts, under every language: the source texts say "%n
  // stations" whatever the count, and a language's own translation is searched before them.
  static std::unique_ptr<QTranslator> plurals;
  if (!plurals) {
    auto english = std::make_unique<QTranslator>();
    if (english->load(QStringLiteral(":/i18n/sondrix_en.qm"))) {
      QCoreApplication::installTranslator(english.get());
      plurals = std::move(english);
    }
  }
  static std::unique_ptr<QTranslator> installed;
  // Qt's own texts in the same language: its widgets' parts ("Scroll Left" of a tab bar) and
  // dialogs (Debian's qt6-translations-l10n; without it they stay English).
  static std::unique_ptr<QTranslator> qtOwn;
  for (std::unique_ptr<QTranslator>* held : {&installed, &qtOwn}) {
    if (*held) {
      QCoreApplication::removeTranslator(held->get());
      held->reset();
    }
  }
  // English is the texts' own language; ":/i18n" holds the .qm files built with the program.
  if (locale.language() == QLocale::English || locale.language() == QLocale::C) return false;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(locale, QStringLiteral("sondrix"), QStringLiteral("_"),
                        QStringLiteral(":/i18n"))) {
    return false;
  }
  auto qtTranslator = std::make_unique<QTranslator>();
  if (qtTranslator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qtTranslator.get());
    qtOwn = std::move(qtTranslator);
  }
  QCoreApplication::installTranslator(translator.get());
  installed = std::move(translator);
  InstalledLanguage() = LanguageOfLocaleName(locale.name().toStdString());
  return true;
}

TLanguage WindowLanguage() {
  return InstalledLanguage();
}

}  // namespace sondrix
