#pragma once
// Reading a file's data length and the space allocated to it on disk, and growing that
// allocation ahead of need. Preallocation never changes a file's length or contents.
//
// On Linux the sizes come from stat (st_size, st_blocks * 512) and the allocation from
// fallocate with FALLOC_FL_KEEP_SIZE, counted from the end of what is allocated; a file
// system without support refuses it. Each function has a form that takes the platform
// calls, so that tests can give exact sizes.
//
// Thread safety: the functions keep no state.

#include <cstdint>
#include <functional>

namespace JVMB_QUILLA {

// The platform calls under the functions below.
struct VxFileCalls {
  // 0 and the two sizes, or the platform's error number.
  std::function<int(const char* path, int64_t* dataLength, int64_t* allocatedSize)> getSizes;
  // A descriptor opened for reading and writing, or -1.
  std::function<int(const char* path)> openReadWrite;
  // Grows the allocation of `fd` by `length` bytes from `offset`, all or nothing, without
  // changing the file's length; 0 on success.
  std::function<int(int fd, int64_t offset, int64_t length)> preallocate;
  std::function<void(int fd)> closeFile;

  // stat, open, fallocate(FALLOC_FL_KEEP_SIZE), close.
  static const VxFileCalls& system();
};

// 0 and the data length and allocated size of `path`, or the platform's error number (the
// out values then not written).
int get_filesizes(const char* path, int64_t* dataLength, int64_t* allocatedSize);
int get_filesizes(const char* path, int64_t* dataLength, int64_t* allocatedSize, const VxFileCalls& calls);

// The data length of `path`; 0 when it cannot be read.
int64_t get_filesize(const char* path);
int64_t get_filesize(const char* path, const VxFileCalls& calls);

// Grows the allocation of `path` to `size` bytes when it is smaller; nothing otherwise,
// for a size of 0, or when the sizes cannot be read.
void reserve_filesize(const char* path, int64_t size);
void reserve_filesize(const char* path, int64_t size, const VxFileCalls& calls);

// When more than three quarters of the allocation are in use, grows it by `increment`.
// Answers the allocated bytes not in use afterwards, or -1 for an increment of 0, sizes
// that cannot be read, a file that cannot be opened, or a refused preallocation.
int64_t prealloc_file(const char* path, int64_t increment);
int64_t prealloc_file(const char* path, int64_t increment, const VxFileCalls& calls);

}  // namespace JVMB_QUILLA
