#include "forms/source_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "forms/form_file.h"
#include "source/source_errors.h"
#include "source/source_line_stream.h"
#include "test_support/expect_throw.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using Lines = std::vector<std::string>;
using ::vekpage::test_support::TempDir;

// Reads as the file pass does: an end test before every line.
Lines ReadAllLines(SourceLineStream& stream) {
  Lines lines;
  while (!stream.AtEnd()) lines.push_back(stream.ReadLine());
  return lines;
}

// True when another open file can take the writer's lock on `path`.
bool WritableByOthers(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

// The scratch file in a folder of the test: TMPDIR pointed there and no
// runtime folder, both put back afterwards.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const std::string& path)
      : tmpdir_("TMPDIR", path), runtime_dir_("XDG_RUNTIME_DIR", nullptr) {}
  ~ScopedTmpDir() { EndRunScratch(); }

  // The run's scratch file, in its folder of the private folder under `path`.
  static std::string ScratchFile(const std::string& path) {
    const std::string name = ScratchFileName();
    const std::string folder = path + "/vekpage-" + std::to_string(::geteuid()) + "/run-";
    EXPECT_EQ(name.substr(0, folder.size()), folder);
    return name;
  }

 private:
  test_support::ScopedEnv tmpdir_;
  test_support::ScopedEnv runtime_dir_;
};

// The smallest binary form file: the resource header, then a form stream of
// one component with no properties and no children.
std::string TinyFormFile() {
  std::string stream = "TPF0";
  stream += "\x06TForm1";
  stream +=
      "\x05"
      "Form1";
  stream += std::string(2, '\0');  // end of properties, end of children
  std::string file = "\xff\x0a";
  file += std::string(1, '\0');
  file += "TFORM1";
  file += std::string(1, '\0');
  file += "\x30\x10";
  const std::size_t size = stream.size();
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((size >> (8 * i)) & 0xff));
  return file + stream;
}

TEST(OpenSourceFileTest, OpensAnOrdinaryFileItself) {
  TempDir dir;
  // Lower-case ".dfm" is no form file: its bytes are read as they are.
  for (const std::string name : {"unit1.pas", "unit1.dfm", "UNIT1.DFM.txt"}) {
    const std::string file = dir.Write(name, "program p;\r\nbegin\nend.");
    SourceLineStream stream;
    OpenSourceFile(stream, file);
    EXPECT_EQ(ReadAllLines(stream), (Lines{"program p;", "begin", "end."})) << name;
    stream.Close();
  }
}

TEST(OpenSourceFileTest, MissingFileRaisesAndLeavesTheStreamClosed) {
  TempDir dir;
  SourceLineStream stream;
  EXPECT_THROW_MSG(OpenSourceFile(stream, dir.path() + "/deleted.pas"), EInOutError,
                   "File not found");
  EXPECT_FALSE(stream.IsOpen());
}

TEST(OpenSourceFileTest, ClosesAStreamLeftOpen) {
  TempDir dir;
  const std::string first = dir.Write("first.pas", "1");
  const std::string second = dir.Write("second.pas", "2");
  SourceLineStream stream;
  OpenSourceFile(stream, first);
  // A failed open still releases the file left open on the stream.
  EXPECT_THROW(OpenSourceFile(stream, dir.path() + "/none.pas"), EInOutError);
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_TRUE(WritableByOthers(first));
  OpenSourceFile(stream, first);
  OpenSourceFile(stream, second);
  EXPECT_TRUE(WritableByOthers(first));
  EXPECT_EQ(ReadAllLines(stream), Lines{"2"});
}

TEST(OpenSourceFileTest, FormFileIsReadFromTheScratchFile) {
  TempDir dir;
  TempDir scratch_dir;
  const ScopedTmpDir tmpdir(scratch_dir.path());
  const std::string form = dir.Write("UNIT1.DFM", TinyFormFile());
  SourceLineStream stream;
  OpenSourceFile(stream, form);
  const std::string scratch = ScopedTmpDir::ScratchFile(scratch_dir.path());
  EXPECT_TRUE(std::filesystem::exists(scratch));
  EXPECT_FALSE(WritableByOthers(scratch));  // the stream reads the scratch file
  EXPECT_TRUE(WritableByOthers(form));
  // Opened again without a close between, as after a pass left early: the
  // scratch file is released before it is written again.
  OpenSourceFile(stream, form);
  EXPECT_EQ(ReadAllLines(stream), (Lines{"object Form1: TForm1", "end"}));
  stream.Close();
  EXPECT_TRUE(WritableByOthers(scratch));
}

TEST(OpenSourceFileTest, MissingFormFileRaisesTheConversionError) {
  TempDir dir;
  TempDir scratch_dir;
  const ScopedTmpDir tmpdir(scratch_dir.path());
  const std::string form = dir.path() + "/UNIT1.DFM";
  SourceLineStream stream;
  EXPECT_THROW_MSG(OpenSourceFile(stream, form), EFOpenError, "Cannot open file " + form);
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(ScopedTmpDir::ScratchFile(scratch_dir.path())));
}

}  // namespace
}  // namespace vekpage
