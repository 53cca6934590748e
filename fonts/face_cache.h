#ifndef VEKPAGE_FONTS_FACE_CACHE_H_
#define VEKPAGE_FONTS_FACE_CACHE_H_

// The faces that fontconfig chose for listing families, kept in a small file
// of the user's, so that a run whose answers are known opens its faces
// without loading fontconfig's configuration. Internal to fonts/.

#include <fontconfig/fontconfig.h>

#include <optional>
#include <string>
#include <vector>

namespace vekpage {

// The file records, beside each answer, everything fontconfig's answer
// depends on, as fontconfig itself names it: the configuration files it
// loaded and their folders, the font folders, its cache folders, the user's
// configuration and font locations (whether they exist or not), the face
// files, each with its file identity (device, inode, size, mtime to the
// nanosecond); the environment variables that steer fontconfig; the versions
// of fontconfig and of the program. The answers are used only while every
// one of them is as recorded.
//
// The file is trusted only when it and its folder are a regular file and a
// folder owned by the user (a symlink is neither); otherwise it is ignored
// and never written. Reading or writing it never fails: a file that cannot be
// read or is not valid gives no answers, one that cannot be written stays as
// it was. Not thread-safe.
class FaceCache {
 public:
  struct Face {
    std::string file;
    int index = 0;
    bool operator==(const Face&) const = default;
  };

  // $XDG_CACHE_HOME/vekpage/fonts (an absolute XDG_CACHE_HOME), else
  // $HOME/.cache/vekpage/fonts; empty when neither is known.
  static std::string DefaultFile();

  // Reads and checks `file`; an empty name is a cache without a file.
  explicit FaceCache(std::string file);

  // The face recorded for the family and style; none when the file was
  // missing, not trusted or out of date when read, or has no such answer.
  std::optional<Face> Lookup(const std::string& family, bool bold, bool italic) const;

  // Records `face` as the answer of the loaded `config` for the family and
  // style, and rewrites the file (atomically) with the answers it had while
  // still valid and this one. The dependencies are taken from `config` the
  // first time.
  void Store(const std::string& family, bool bold, bool italic, const Face& face,
             FcConfig* config);

 private:
  struct Entry {
    std::string family;
    bool bold = false;
    bool italic = false;
    Face face;
  };
  void Read();
  bool Write(const std::string& text) const;

  std::string file_;
  std::vector<Entry> entries_;
  // What fontconfig's answers depend on, besides the face files; collected
  // from the configuration on the first Store.
  std::vector<std::string> dependencies_;
  bool collected_ = false;
};

}  // namespace vekpage

#endif  // VEKPAGE_FONTS_FACE_CACHE_H_
