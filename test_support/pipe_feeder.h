#ifndef VEKPAGE_TEST_SUPPORT_PIPE_FEEDER_H_
#define VEKPAGE_TEST_SUPPORT_PIPE_FEEDER_H_

// Pipes and FIFOs fed by a thread, as a program on the other side of "|",
// "<(...)" or a named pipe feeds vekpage; for the tests of every folder.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace vekpage::test_support {

// Writes `data` into the writing end `fd` from a thread of its own and then
// closes it; with `until_read`, only once the data has been read from the
// pipe (for a FIFO held open for reading and writing, whose data would
// vanish with its last descriptor; at most 60 s). The destructor waits for
// the thread: the reading end must be read to its end or closed before. A
// reader that goes away early stops the writer (SIGPIPE is blocked in its
// thread, so the write fails instead).
class Feeder {
 public:
  Feeder(int fd, std::string data, bool until_read = false)
      : thread_([fd, data = std::move(data), until_read] {
          sigset_t pipe_signal;
          sigemptyset(&pipe_signal);
          sigaddset(&pipe_signal, SIGPIPE);
          pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
          std::size_t done = 0;
          while (done < data.size()) {
            const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
            if (put <= 0) break;
            done += static_cast<std::size_t>(put);
          }
          for (int waited = 0; until_read && waited < 60000; ++waited) {
            int unread = 0;
            if (::ioctl(fd, FIONREAD, &unread) != 0 || unread == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          ::close(fd);
        }) {}
  ~Feeder() { thread_.join(); }
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;

 private:
  std::thread thread_;
};

// A pipe whose writing end is fed with `data`; ReadFd() is the reading end,
// owned by the object.
class FedPipe {
 public:
  explicit FedPipe(std::string data) : feeder_(MakePipe(read_fd_), std::move(data)) {}
  ~FedPipe() { ::close(read_fd_); }
  FedPipe(const FedPipe&) = delete;
  FedPipe& operator=(const FedPipe&) = delete;

  int ReadFd() const { return read_fd_; }
  // The name by which the process reaches the reading end, as "<(...)" gives.
  std::string Name() const { return "/dev/fd/" + std::to_string(read_fd_); }

 private:
  static int MakePipe(int& read_fd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    read_fd = ends[0];
    return ends[1];
  }

  int read_fd_ = -1;
  Feeder feeder_;
};

// A FIFO made at `path` and fed with `data`. It is opened for reading and
// writing here, before any reader comes, so that it has its writer from the
// start, as with "cat f.c > fifo &", and closed once its data has been read.
class FedFifo {
 public:
  FedFifo(const std::string& path, std::string data)
      : feeder_(OpenFifo(path), std::move(data), true) {}

 private:
  static int OpenFifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("open " + path);
    return fd;
  }

  Feeder feeder_;
};

}  // namespace vekpage::test_support

#endif  // VEKPAGE_TEST_SUPPORT_PIPE_FEEDER_H_
