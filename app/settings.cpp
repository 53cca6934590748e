/*
 * Turns a PrinterChoice into keys of an INI file and back. SaveSetup and LoadSetup spell the same
 * key names separately, so a key renamed in one must be renamed in the other. Two tables pair enum
 * values with words, and WordOf and ValueOf search them in opposite directions. Loading settles
 * the destination first and gives up without one; after that a bad listing value costs only
 * itself.
 */
#include "app/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <array>
#include <stdexcept>
#include <utility>

#include "device/printers.h"

namespace vekpage {

namespace {

// The words of the file, so that it reads well and stays valid when the
// program's enums change.
constexpr std::array<std::pair<DuplexMode, const char*>, 3> kSides = {{
    {DuplexMode::kManual, "by-hand"},
    {DuplexMode::kAuto, "by-printer"},
    {DuplexMode::kOff, "one-sided"},
}};
// The first pair also serves as WordOf's fallback, so a HighlightMode without a row here would be
// stored as "off".
constexpr std::array<std::pair<HighlightMode, const char*>, 3> kHighlights = {{
    {HighlightMode::kOff, "off"},
    {HighlightMode::kAuto, "by-file-name"},
    {HighlightMode::kLanguage, "language"},
}};

template <typename Enum, std::size_t N>
QString WordOf(const std::array<std::pair<Enum, const char*>, N>& words, Enum value) {
  for (const auto& [key, word] : words) {
    if (key == value) return QString::fromLatin1(word);
  }
  // Reached only for a value that has no row; kSides would then give "by-hand". The table must not
  // be empty.
  return QString::fromLatin1(words.front().second);
}

// The match is exact, including case. A missing key arrives as an empty string, matches no word
// and so ends in `fallback`, just as "sides=both" does.
template <typename Enum, std::size_t N>
Enum ValueOf(const std::array<std::pair<Enum, const char*>, N>& words,
             const QString& word, Enum fallback) {
  for (const auto& [key, name] : words) {
    if (word == QLatin1String(name)) return key;
  }
  return fallback;
}

// "true" or "false" as QSettings writes them; anything else is `fallback`
// (QVariant would take any other word for true).
bool BoolValue(const QSettings& file, const QString& key, bool fallback) {
  // A missing key gives an empty string here, so it takes the fallback too, as does "True" with a
  // capital.
  const QString word = file.value(key).toString();
  if (word == QLatin1String("true")) return true;
  if (word == QLatin1String("false")) return false;
  return fallback;
}

}  // namespace

QString SettingsFilePath() {
  // GenericConfigLocation is $XDG_CONFIG_HOME when it is set, else ~/.config.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/vekpage/vekpage.conf");
}

std::optional<PrinterChoice> LoadSetup(const QString& path) {
  // QSettings treats a missing file as an empty one and reports no error, so absence is tested
  // separately.
  if (!QFileInfo::exists(path)) return std::nullopt;
  QSettings file(path, QSettings::IniFormat);
  if (file.status() != QSettings::NoError) return std::nullopt;
  const QString kind = file.value(QStringLiteral("destination/kind")).toString();
  if (kind != QLatin1String("printer") && kind != QLatin1String("pdf"))
    return std::nullopt;

  PrinterChoice choice;
  choice.kind = kind == QLatin1String("pdf") ? PrinterChoice::Kind::kPdfFile
                                             : PrinterChoice::Kind::kCupsQueue;
  choice.name = file.value(QStringLiteral("destination/name")).toString().toStdString();
  // An empty name is accepted for a queue, but a PDF file without a path has nowhere to go.
  if (choice.kind == PrinterChoice::Kind::kPdfFile && choice.name.empty()) {
    return std::nullopt;
  }
  const std::optional<Paper> paper = ParsePaper(
      file.value(QStringLiteral("destination/paper")).toString().toStdString());
  choice.paper = paper ? *paper : DefaultPaper();
  // For a PDF file `media` keeps its initial value, in step with SaveSetup, which removes the key.
  if (choice.kind == PrinterChoice::Kind::kCupsQueue) {
    choice.media =
        file.value(QStringLiteral("destination/media")).toString().toStdString();
  }

  RunOptions& listing = choice.listing;
  // Fallbacks come from a fresh RunOptions, so a default changed there applies here without an
  // edit.
  const RunOptions defaults;
  listing.duplex = ValueOf(kSides, file.value(QStringLiteral("listing/sides")).toString(),
                           defaults.duplex);
  // `number` turns false when the text is no integer. Both ends of 1 to 16 are accepted; 0, 99 or
  // "x" give the default.
  bool number = false;
  const int tab_size = file.value(QStringLiteral("listing/tab-size")).toInt(&number);
  listing.tab_size =
      number && tab_size >= 1 && tab_size <= 16 ? tab_size : defaults.tab_size;
  listing.line_numbers =
      BoolValue(file, QStringLiteral("listing/line-numbers"), defaults.line_numbers);
  listing.mark_cut =
      BoolValue(file, QStringLiteral("listing/mark-cut"), defaults.mark_cut);
  listing.guide = BoolValue(file, QStringLiteral("listing/guide"), defaults.guide);
  listing.changes =
      file.value(QStringLiteral("listing/changes")).toString().trimmed().toStdString();
  // The two-valued enum is kept as a yes or no, so its default is turned into a bool for the
  // fallback and the result back into the enum.
  listing.header_case = BoolValue(file, QStringLiteral("listing/lower-case-header"),
                                  defaults.header_case == HeaderCase::kLower)
                            ? HeaderCase::kLower
                            : HeaderCase::kAsGiven;
  listing.highlight =
      ValueOf(kHighlights, file.value(QStringLiteral("listing/highlight")).toString(),
              defaults.highlight);
  // The name is read only in this mode; with "off" or "by-file-name" a stored language is ignored.
  if (listing.highlight == HighlightMode::kLanguage) {
    listing.language =
        file.value(QStringLiteral("listing/language")).toString().toStdString();
    // A language without a name would be no choice at all.
    if (listing.language.empty()) listing.highlight = HighlightMode::kAuto;
  }
  choice.preview = BoolValue(file, QStringLiteral("listing/preview"), false);
  return choice;
}

void SaveSetup(const QString& path, const PrinterChoice& choice) {
  // A folder that cannot be made shows as the file's failure below.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Opening the existing file and setting single keys is what keeps foreign keys; writing the file
  // afresh would lose them.
  QSettings file(path, QSettings::IniFormat);
  const bool pdf = choice.kind == PrinterChoice::Kind::kPdfFile;
  file.setValue(QStringLiteral("destination/kind"),
                pdf ? QStringLiteral("pdf") : QStringLiteral("printer"));
  file.setValue(QStringLiteral("destination/name"), QString::fromStdString(choice.name));
  file.setValue(QStringLiteral("destination/paper"), choice.paper == Paper::kLetter
                                                         ? QStringLiteral("letter")
                                                         : QStringLiteral("a4"));
  // Setting the other keys would leave an earlier queue's media in the file, so it has to be
  // removed explicitly.
  if (pdf) {
    file.remove(QStringLiteral("destination/media"));
  } else {
    file.setValue(QStringLiteral("destination/media"),
                  QString::fromStdString(choice.media));
  }
  const RunOptions& listing = choice.listing;
  file.setValue(QStringLiteral("listing/sides"), WordOf(kSides, listing.duplex));
  file.setValue(QStringLiteral("listing/tab-size"), listing.tab_size);
  file.setValue(QStringLiteral("listing/line-numbers"), listing.line_numbers);
  file.setValue(QStringLiteral("listing/mark-cut"), listing.mark_cut);
  file.setValue(QStringLiteral("listing/guide"), listing.guide);
  file.setValue(QStringLiteral("listing/changes"), QString::fromStdString(listing.changes));
  file.setValue(QStringLiteral("listing/lower-case-header"),
                listing.header_case == HeaderCase::kLower);
  file.setValue(QStringLiteral("listing/highlight"),
                WordOf(kHighlights, listing.highlight));
  file.setValue(QStringLiteral("listing/language"),
                QString::fromStdString(listing.language));
  file.setValue(QStringLiteral("listing/preview"), choice.preview);
  // setValue changes only memory. Without this call the write could come as late as the
  // destructor, after the status check, and a failure would go unreported.
  file.sync();
  if (file.status() != QSettings::NoError) {
    throw std::runtime_error("Cannot save the settings in " + path.toStdString());
  }
}

}  // namespace vekpage
