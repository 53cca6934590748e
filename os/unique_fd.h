#ifndef VEKPAGE_OS_UNIQUE_FD_H_
#define VEKPAGE_OS_UNIQUE_FD_H_

namespace vekpage {

// The owner of one file descriptor: closes it once, when the owner goes or
// is given another one. Move-only; -1 stands for none.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  explicit operator bool() const { return Valid(); }

  // Gives the descriptor up without closing it; the owner holds none after.
  int Release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  // Closes the descriptor held (if any) and takes `fd`. A failed close is
  // not reported (the descriptor is released either way).
  void Reset(int fd = -1) noexcept;

  // Closes the descriptor held and reports how: 0, or the errno of close(2)
  // (EINTR included: the descriptor is gone then too, so it is never closed
  // again). 0 when none is held.
  int Close() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace vekpage

#endif  // VEKPAGE_OS_UNIQUE_FD_H_
