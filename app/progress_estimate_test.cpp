// The share of a run done, from its reports, with measures the test gives.

#include "app/progress_estimate.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <map>

using namespace vekpage;

namespace {

using Clock = ProgressEstimate::Clock;

// Files of known size and lines; others are unknown (-1).
struct Measures {
  std::map<std::string, long long> bytes;
  std::map<std::string, long long> lines;
  std::map<std::string, int> asked;

  ProgressEstimate Make() {
    return ProgressEstimate(
        [this](const std::string& name) {
          const auto found = bytes.find(name);
          return found == bytes.end() ? -1LL : found->second;
        },
        [this](const std::string& name) {
          ++asked[name];
          const auto found = lines.find(name);
          return found == lines.end() ? -1LL : found->second;
        });
  }
};

// 10 lines to a page: one column of 12 lines less the header and its gap.
ListingGeometry TenLinesAPage() {
  ListingGeometry geometry;
  geometry.column_count = 1;
  geometry.lines_per_page = 12;
  return geometry;
}

PrintProgress At(int index, const char* name, int page, bool first = true,
                 DuplexMode duplex = DuplexMode::kOff) {
  return PrintProgress{index, 2, name, first, page, duplex};
}

}  // namespace

class ProgressEstimateTest : public QObject {
  Q_OBJECT

 private slots:
  // a.c is a quarter of the bytes, b.c three quarters of them in 3 pages.
  void FilesShareAPassBySizeAndPages() {
    Measures m{{{"a.c", 100}, {"b.c", 300}}, {{"a.c", 10}, {"b.c", 30}}, {}};
    ProgressEstimate estimate = m.Make();
    estimate.SetGeometry(TenLinesAPage());
    estimate.SetFiles({"a.c", "b.c"});
    const Clock::time_point t0 = Clock::now();
    estimate.Report(At(0, "a.c", 0), t0);
    QCOMPARE(estimate.Fraction(), 0.0);
    estimate.Report(At(0, "a.c", 1), t0);
    QCOMPARE(estimate.Fraction(), 0.25);
    estimate.FilePrinted();
    estimate.Report(At(1, "b.c", 0), t0);
    QCOMPARE(estimate.Fraction(), 0.25);
    estimate.Report(At(1, "b.c", 1), t0);
    QCOMPARE(estimate.Fraction(), 0.5);
    estimate.Report(At(1, "b.c", 3), t0);
    QCOMPARE(estimate.Fraction(), 1.0);
    QCOMPARE(estimate.PagesPrinted(), 4);
    // Each file's lines are counted once.
    QCOMPARE(m.asked["a.c"], 1);
    QCOMPARE(m.asked["b.c"], 1);
  }

  // By hand the first side is the first half and prints the odd pages.
  void ByHandEachSideIsHalf() {
    Measures m{{{"a.c", 100}}, {{"a.c", 40}}, {}};
    ProgressEstimate estimate = m.Make();
    estimate.SetGeometry(TenLinesAPage());
    estimate.SetFiles({"a.c"});
    const Clock::time_point t0 = Clock::now();
    const auto manual = DuplexMode::kManual;
    for (int page = 0; page <= 4; ++page)
      estimate.Report(At(0, "a.c", page, true, manual), t0);
    estimate.FilePrinted();
    QCOMPARE(estimate.Fraction(), 0.5);
    QCOMPARE(estimate.PagesPrinted(), 2);
    estimate.Report(At(0, "a.c", 0, false, manual), t0);
    estimate.Report(At(0, "a.c", 2, false, manual), t0);
    QCOMPARE(estimate.Fraction(), 0.75);
    QCOMPARE(estimate.PagesPrinted(), 3);
  }

  // A count of lines that falls short (a form converted, say) holds the
  // file's share at its end; the bar never goes back.
  void NeverGoesBack() {
    Measures m{{{"a.c", 100}, {"b.c", 100}}, {{"a.c", 10}, {"b.c", 10}}, {}};
    ProgressEstimate estimate = m.Make();
    estimate.SetGeometry(TenLinesAPage());
    estimate.SetFiles({"a.c", "b.c"});
    const Clock::time_point t0 = Clock::now();
    estimate.Report(At(0, "a.c", 0), t0);
    estimate.Report(At(0, "a.c", 4), t0);
    QCOMPARE(estimate.Fraction(), 0.5);
    estimate.Report(At(0, "a.c", 5), t0);
    QCOMPARE(estimate.Fraction(), 0.5);
    estimate.Finish();
    QCOMPARE(estimate.Fraction(), 1.0);
  }

  void RateAndTimeLeftAfterAFewSeconds() {
    Measures m{{{"a.c", 100}}, {{"a.c", 400}}, {}};
    ProgressEstimate estimate = m.Make();
    estimate.SetGeometry(TenLinesAPage());
    estimate.SetFiles({"a.c"});
    const Clock::time_point t0 = Clock::now();
    estimate.Report(At(0, "a.c", 0), t0);
    estimate.Report(At(0, "a.c", 10), t0 + std::chrono::seconds(2));
    QCOMPARE(estimate.RateText(t0 + std::chrono::seconds(2)), std::string());
    // A quarter in 4 seconds: 12 seconds left.
    QCOMPARE(estimate.RateText(t0 + std::chrono::seconds(4)),
             std::string("2.5 pages per second, 12 s left"));
    estimate.Report(At(0, "a.c", 11), t0 + std::chrono::seconds(100));
    QCOMPARE(estimate.RateText(t0 + std::chrono::seconds(100)),
             std::string("0.1 pages per second, 4 min 24 s left"));
  }

  void LinesCountAsTheListingDoes() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = dir.filePath("mixed.txt").toStdString();
    {
      QFile file(QString::fromStdString(path));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("one\r\ntwo\rthree\nfour");
    }
    QCOMPARE(CountLinesOf(path), 4LL);
    QCOMPARE(SizeOf(path), 19LL);
    QCOMPARE(CountLinesOf(dir.filePath("none").toStdString()), -1LL);
    QCOMPARE(SizeOf(dir.path().toStdString()), -1LL);  // no regular file
  }
};

QTEST_MAIN(ProgressEstimateTest)
#include "progress_estimate_test.moc"
