#ifndef VEKPAGE_PROJECT_GIT_FIXTURE_H_
#define VEKPAGE_PROJECT_GIT_FIXTURE_H_

// For tests: project trees made in code, with or without a git repository.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace vekpage::test_support {

// Runs git with `args` in `dir`, its output dropped; raises when it fails.
inline void Git(const std::string& dir, const std::vector<std::string>& args) {
  // A commit needs a name; the machine's signing and branch settings stay out.
  std::vector<std::string> full{"git",
                                "-C",
                                dir,
                                "-c",
                                "user.name=vekpage test",
                                "-c",
                                "user.email=test@vekpage.invalid",
                                "-c",
                                "init.defaultBranch=main",
                                "-c",
                                "commit.gpgsign=false"};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : full) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned =
      posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    throw std::runtime_error("git failed in " + dir + ": " + args.front());
  }
}

inline void Write(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The tree of the project tests under `dir`:
//   Z.c, a.c, b/deep/c.h   source files (Z before a: byte order)
//   bin.dat                binary (a NUL byte)
//   .hidden.c              hidden
//   .config/x.txt          in a hidden folder
//   .gitignore             "*.log"
//   ignored.log            matched by .gitignore
//   untracked.c            never added
// With `git`, a repository whose commit holds every file but ignored.log,
// untracked.c and .config/.
inline void MakeProjectTree(const std::string& dir, bool git) {
  Write(dir + "/Z.c", "int z;\n");
  Write(dir + "/a.c", "int a;\n");
  Write(dir + "/b/deep/c.h", "int c;\n");
  Write(dir + "/bin.dat", std::string("BIN\0ARY\n", 8));
  Write(dir + "/.hidden.c", "int hidden;\n");
  Write(dir + "/.config/x.txt", "x\n");
  Write(dir + "/.gitignore", "*.log\n");
  Write(dir + "/ignored.log", "log\n");
  if (git) {
    Git(dir, {"init", "-q"});
    Git(dir, {"add", "Z.c", "a.c", "b/deep/c.h", "bin.dat", ".hidden.c", ".gitignore"});
    Git(dir, {"commit", "-q", "-m", "fixture"});
  }
  Write(dir + "/untracked.c", "int untracked;\n");
}

}  // namespace vekpage::test_support

#endif  // VEKPAGE_PROJECT_GIT_FIXTURE_H_
