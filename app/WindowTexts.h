#pragma once

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <cstdint>

#include "MessageCatalog.h"
#include "UserAttributes.h"
#include "sondrix/ConversionRun.h"

namespace sondrix {

// The window's own words for what a run ends with, in the user's language (Qt's translations:
// app/translations/*.ts). The command line keeps the fixed texts of reports/; the log lines stay
// in their fixed English form in both programs.
class TWindowTexts {
  Q_DECLARE_TR_FUNCTIONS(TWindowTexts)

 public:
  // The box a run's outcome ends with; `problem` is the source checker's account of the wrong
  // line (empty when none was found), `attributes` the line a converted NetCDF target's box says
  // its attributes file in (AttributesUsed). Empty for outcomes without a box.
  static QString OutcomeBoxText(const TRunOutcome& outcome, const QString& problem = {},
                                const QString& attributes = {});
  // What the run left at its target, as the outcome says: the old file unchanged, no file, or
  // the stations before the wrong line in a complete one. Empty for a converted target.
  static QString TargetLeftText(const TRunOutcome& outcome);
  // A failure to open or read a file outside the walk: which file, and why in plain words.
  // What a converted target holds: stations, rows, the dates and the area they cover.
  static QString WrittenText(const TWrittenSummary& written);
  // The format a target of that name is written in: "ODV spreadsheet", "NetCDF (CF conventions)".
  static QString TargetFormatName(const std::string& targetPath);
  static QString IoFailureText(int ioCode, const QString& source, const QString& target,
                               const TMessageText& refusal = {});
  // Its cause alone: "the disk is full".
  static QString IoFailureCause(int ioCode, const QString& source, const QString& target,
                                const TMessageText& refusal = {});
  static QString OverwriteQuestion(const QString& target, const QString& stationLayout);
  static QString SameFile(const QString& path);
  static QString StopQuestion();
  // A batch: no file among the sources, two sources into one target, targets that exist.
  static QString NoBatchSources();
  static QString BatchCollision(const QString& collision);
  static QString BatchOverwriteQuestion(int existing, const QString& folder);
  static QString CannotOpen(const QString& path);
  // The user's NetCDF attributes file of a run: "NetCDF attributes from PATH", or that there was
  // none; for the success box and the log.
  static QString AttributesUsed(const TUserAttributes& attributes);
  // Why that file stops a run before it starts: the file, and its line or the cause.
  static QString AttributesRefusal(const TUserAttributes& attributes);
  static QString About();
  // The log pane's line for an outcome in the user's language; `english` is the fixed line the
  // report gives, kept as it is under English.
  static QString LogText(const TRunOutcome& outcome, const std::string& english);
  static QString StartLine();
  // The engine's account of a wrong value, in the user's language.
  static QString FailureCause(const TRunOutcome& outcome);
};

// A count that picks the same plural form as `count` and fits the int that tr() takes: the
// forms of English and Russian depend on the last two digits and on the count being 1 alone.
// Counts past 2^31 (rows of a very large source) are then written with arg().
int PluralCount(std::int64_t count);

// Loads the window's translation for the locale's language (none for English) into the
// application, replacing one loaded before. True when one was loaded.
bool InstallWindowTranslation(const QLocale& locale);
// The language of the translation installed last, for texts of the engine's own.
TLanguage WindowLanguage();

}  // namespace sondrix
