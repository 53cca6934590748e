// Part of the highlighting module: Boost.Regex's cache of memory blocks,
// kept per thread.

#include <boost/regex/config.hpp>

#include <new>
#include <vector>

// Every match of a Boost.Regex expression takes a block of memory for its
// backtracking stack from one process-wide cache of 16 blocks and gives it
// back afterwards. Lexing on several threads, every thread then works on the
// same few cache lines with atomic exchanges, and the lexers end up running
// one at a time (a profile shows more than 40 % of the time in the cache's
// two functions with four threads). These definitions take the place of the
// library's: each thread keeps its own blocks. The highlighting library calls
// them through the dynamic linker, which looks in the program (that has
// none) and then in the module's own libraries, the module first; they are
// therefore the module's exported symbols beside its entry point.
// The blocks are those of the library's cache, ::operator new of
// BOOST_REGEX_BLOCKSIZE bytes, so a block taken from either cache may go back
// to the other.

namespace boost {
namespace BOOST_REGEX_DETAIL_NS {

namespace {

class ThreadBlocks {
 public:
  ~ThreadBlocks() {
    for (std::size_t i = 0; i < count_; ++i) ::operator delete(blocks_[i]);
  }
  void* Get() {
    if (count_ > 0) return blocks_[--count_];
    return ::operator new(BOOST_REGEX_BLOCKSIZE);
  }
  void Put(void* block) {
    if (count_ < kMaxBlocks) {
      blocks_[count_++] = block;
    } else {
      ::operator delete(block);
    }
  }

 private:
  static constexpr std::size_t kMaxBlocks = 16;
  void* blocks_[kMaxBlocks] = {};
  std::size_t count_ = 0;
};

thread_local ThreadBlocks thread_blocks;

}  // namespace

BOOST_SYMBOL_VISIBLE void* BOOST_REGEX_CALL get_mem_block() {
  return thread_blocks.Get();
}

BOOST_SYMBOL_VISIBLE void BOOST_REGEX_CALL put_mem_block(void* block) {
  thread_blocks.Put(block);
}

}  // namespace BOOST_REGEX_DETAIL_NS
}  // namespace boost
