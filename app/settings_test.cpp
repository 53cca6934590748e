// The settings file: what is stored, how it reads back, and what a damaged
// file gives.

#include "app/settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

#include "app/test_fakes.h"
#include "device/printers.h"
#include "test_support/scoped_env.h"

using namespace vekpage;
using namespace vekpage::test_support;

// Lets a PrinterChoice be a column of test data. It has to stand at global scope, ahead of the
// first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(vekpage::PrinterChoice)

namespace {

// Listing and preview keep their defaults, so a test sets only what it is about.
PrinterChoice Queue(const char* name, const char* media) {
  PrinterChoice choice;
  choice.kind = PrinterChoice::Kind::kCupsQueue;
  choice.name = name;
  choice.media = media;
  choice.paper = Paper::kA4;
  return choice;
}

// `media` is left alone because LoadSetup does not fill it for a PDF file; a value here would not
// come back.
PrinterChoice PdfFile(const char* path, Paper paper) {
  PrinterChoice choice;
  choice.kind = PrinterChoice::Kind::kPdfFile;
  choice.name = path;
  choice.paper = paper;
  return choice;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Slots that write a file use a temporary folder of their own, so they neither touch the
// user's settings nor depend on one another.
class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void PathFollowsXdgConfigHome() {
    // The folder need not exist, since SettingsFilePath only builds a text.
    const ScopedEnv config_home("XDG_CONFIG_HOME", "/nonexistent/config");
    QCOMPARE(SettingsFilePath(),
             QStringLiteral("/nonexistent/config/vekpage/vekpage.conf"));
    // Declared after config_home and therefore destroyed before it, so the two overrides unwind in
    // reverse order.
    const ScopedEnv no_config_home("XDG_CONFIG_HOME", nullptr);
    QCOMPARE(SettingsFilePath(),
             QString::fromLocal8Bit(qgetenv("HOME")) + "/.config/vekpage/vekpage.conf");
  }

  void RoundTrip_data() {
    QTest::addColumn<PrinterChoice>("choice");
    // An empty queue name must survive as a destination and not read back as no setup.
    QTest::newRow("default queue") << Queue("", "");
    // The slash is deliberate: in a QSettings key it would separate groups, but in a value it must
    // stay as it is.
    PrinterChoice office = Queue("Office/duplex", "Letter");
    office.listing.duplex = DuplexMode::kAuto;
    // The largest size LoadSetup accepts; the row "pdf, by file name" holds the smallest, 1. A
    // value of 17 would come back as the default.
    office.listing.tab_size = 16;
    office.listing.line_numbers = true;
    QTest::newRow("queue, by printer") << office;
    PrinterChoice file = PdfFile("/home/u/listings/a b.pdf", Paper::kLetter);
    file.paper = Paper::kLetter;
    file.listing.duplex = DuplexMode::kOff;
    file.listing.mark_cut = true;
    file.listing.guide = true;
    file.listing.highlight = HighlightMode::kLanguage;
    // Needed with kLanguage: with an empty name LoadSetup would switch to kAuto and the row would
    // fail.
    file.listing.language = "pascal";
    file.listing.header_case = HeaderCase::kLower;
    QTest::newRow("pdf, one-sided, pascal, lower-case header") << file;
    // A letter outside ASCII checks the conversions between std::string and QString as well as the
    // file's own encoding.
    PrinterChoice by_name = PdfFile("/tmp/ü.pdf", Paper::kA4);
    by_name.listing.highlight = HighlightMode::kAuto;
    by_name.listing.tab_size = 1;
    QTest::newRow("pdf, by file name") << by_name;
    PrinterChoice previewed = Queue("Office", "A4");
    previewed.preview = true;
    previewed.listing.changes = "HEAD~2";
    QTest::newRow("queue, preview first") << previewed;
  }
  void RoundTrip() {
    QFETCH(PrinterChoice, choice);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Neither folder level exists yet, so SaveSetup has to create both.
    const QString path = dir.filePath("deep/er/vekpage.conf");
    SaveSetup(path, choice);
    const std::optional<PrinterChoice> loaded = LoadSetup(path);
    // QVERIFY leaves the slot on failure, so the line below never dereferences an empty optional.
    QVERIFY(loaded.has_value());
    QVERIFY(*loaded == choice);
  }

  // Reads the raw keys instead of calling LoadSetup: a word changed in the table would still pass
  // RoundTrip, yet files already saved would lose that value.
  void StoresReadableWords() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("vekpage.conf");
    PrinterChoice choice = Queue("Office", "A4");
    choice.listing.duplex = DuplexMode::kAuto;
    choice.listing.highlight = HighlightMode::kAuto;
    SaveSetup(path, choice);
    QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.value("destination/kind").toString(), QStringLiteral("printer"));
    QCOMPARE(file.value("destination/name").toString(), QStringLiteral("Office"));
    QCOMPARE(file.value("destination/media").toString(), QStringLiteral("A4"));
    QCOMPARE(file.value("listing/sides").toString(), QStringLiteral("by-printer"));
    QCOMPARE(file.value("listing/highlight").toString(), QStringLiteral("by-file-name"));
    // The test never sets the tab size, so this also shows that defaults are written out.
    QCOMPARE(file.value("listing/tab-size").toInt(), 8);
    QCOMPARE(file.value("listing/lower-case-header").toString(), QStringLiteral("false"));
    // Nothing of the start state that every start resets.
    QVERIFY(!file.contains("layout"));
    // Joining the keys finds "filter" anywhere in a group or key name.
    QVERIFY(!file.allKeys().join(',').contains("filter"));
  }

  void OtherKeysStay() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("vekpage.conf");
    WriteFile(path, "[mine]\nnote=kept\n");
    SaveSetup(path, PdfFile("/tmp/a.pdf", Paper::kA4));
    QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.value("mine/note").toString(), QStringLiteral("kept"));
    // A queue's paper size does not linger after a PDF file is chosen.
    SaveSetup(path, Queue("Office", "A4"));
    // The queue saved just before puts destination/media in the file; without that step the check
    // below would pass even if SaveSetup removed nothing.
    SaveSetup(path, PdfFile("/tmp/a.pdf", Paper::kA4));
    QSettings again(path, QSettings::IniFormat);
    QVERIFY(!again.contains("destination/media"));
  }

  // The first three rows stop at the kind, which is empty, empty and "fax". The last has a valid
  // kind and stops at the empty name.
  void NoDestinationNoSetup_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("listing only") << QByteArray("[listing]\ntab-size=4\n");
    QTest::newRow("unknown kind") << QByteArray("[destination]\nkind=fax\nname=x\n");
    QTest::newRow("pdf without a path") << QByteArray("[destination]\nkind=pdf\n");
  }
  void NoDestinationNoSetup() {
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("vekpage.conf");
    WriteFile(path, text);
    QVERIFY(!LoadSetup(path).has_value());
    QVERIFY(!LoadSetup(dir.filePath("missing.conf")).has_value());
  }

  // Each value fails in its own way: "a3" and "both" are unknown words, 99 is a number out of
  // range, and "yes please" is a text QVariant would take for true. The empty language turns the
  // highlight mode into kAuto. The valid kind and name still make a setup.
  void DamagedValuesTakeTheirDefaults() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("vekpage.conf");
    WriteFile(path,
              "[destination]\nkind=pdf\nname=/tmp/x.pdf\npaper=a3\n"
              "[listing]\nsides=both\ntab-size=99\nline-numbers=yes please\n"
              "highlight=language\nlanguage=\n");
    const std::optional<PrinterChoice> loaded = LoadSetup(path);
    QVERIFY(loaded.has_value());
    QCOMPARE(loaded->kind, PrinterChoice::Kind::kPdfFile);
    QCOMPARE(loaded->name, std::string("/tmp/x.pdf"));
    QCOMPARE(loaded->paper, DefaultPaper());
    QCOMPARE(loaded->listing.duplex, DuplexMode::kManual);
    QCOMPARE(loaded->listing.tab_size, 8);
    QCOMPARE(loaded->listing.line_numbers, false);
    QCOMPARE(loaded->listing.highlight, HighlightMode::kAuto);
    // Zero lies just below the range. The missing name is accepted because the kind is a queue.
    WriteFile(path, "[destination]\nkind=printer\n[listing]\ntab-size=0\n");
    QCOMPARE(LoadSetup(path)->listing.tab_size, 8);
    QCOMPARE(LoadSetup(path)->name, std::string());
  }

  void UnwritableFileRaises() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A regular file stands where the folder should be, so mkpath fails. SaveSetup ignores that
    // result, and the exception comes from the status after sync.
    WriteFile(dir.filePath("file"));
    const QString path = dir.filePath("file/vekpage.conf");
    QCOMPARE_THROW_MSG(SaveSetup(path, Queue("Office", "")), std::runtime_error,
                       "Cannot save the settings in " + path);
  }
};

// The include after it brings in what moc generates for a Q_OBJECT class defined in a .cpp file;
// without it the program would not link.
QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
