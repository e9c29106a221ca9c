/*
 * Reads a file's length and allocated bytes, and grows the allocation through a replaceable table
 * of calls. Each public function has a short form that hands the system table to the full form.
 * Both growing functions first fetch the two sizes, then open the file, extend it from the end of
 * the counted allocation and close it again.
 */
#include "sql/VxFilePreallocation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace JVMB_QUILLA {

const VxFileCalls& VxFileCalls::system() {
  static const VxFileCalls calls{
      [](const char* path, int64_t* dataLength, int64_t* allocatedSize) {
        struct stat st;
        // The error number is the result itself, so a missing path gives ENOENT.
        if (::stat(path, &st) != 0) return errno;
        *dataLength = st.st_size;
        *allocatedSize = static_cast<int64_t>(st.st_blocks) * 512;
        return 0;
      },
      [](const char* path) { return ::open(path, O_RDWR | O_CLOEXEC); },
      [](int fd, int64_t offset, int64_t length) {
        return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length) == 0 ? 0 : errno;
      },
      [](int fd) { ::close(fd); },
  };
  return calls;
}

int get_filesizes(const char* path, int64_t* dataLength, int64_t* allocatedSize) {
  return get_filesizes(path, dataLength, allocatedSize, VxFileCalls::system());
}

int get_filesizes(const char* path, int64_t* dataLength, int64_t* allocatedSize, const VxFileCalls& calls) {
  if (!path || !dataLength || !allocatedSize) return EINVAL;
  int64_t data = 0, allocated = 0;
  if (int rc = calls.getSizes(path, &data, &allocated); rc != 0) return rc;
  *dataLength = data;
  *allocatedSize = allocated;
  return 0;
}

int64_t get_filesize(const char* path) { return get_filesize(path, VxFileCalls::system()); }

int64_t get_filesize(const char* path, const VxFileCalls& calls) {
  int64_t data = 0, allocated = 0;
  // An empty file and an unreadable one both give 0; a caller that must tell them apart needs
  // get_filesizes.
  return get_filesizes(path, &data, &allocated, calls) == 0 ? data : 0;
}

namespace {

// The two sizes, the larger counting as allocated and the smaller as used.
bool usedAndAllocated(const char* path, const VxFileCalls& calls, int64_t* used, int64_t* allocated) {
  // A sparse file can be longer than its allocated bytes. Sorting the two sizes keeps allocated -
  // used from going negative: length 10000 with 8192 allocated gives used 8192 and allocated
  // 10000.
  int64_t data = 0, alloc = 0;
  if (get_filesizes(path, &data, &alloc, calls) != 0) return false;
  *used = std::min(data, alloc);
  *allocated = std::max(data, alloc);
  return true;
}

}  // namespace

void reserve_filesize(const char* path, int64_t size) { reserve_filesize(path, size, VxFileCalls::system()); }

void reserve_filesize(const char* path, int64_t size, const VxFileCalls& calls) {
  int64_t used = 0, allocated = 0;
  if (size == 0 || !usedAndAllocated(path, calls, &used, &allocated)) return;
  if (size <= allocated) return;
  int fd = calls.openReadWrite(path);
  if (fd < 0) return;
  // With 4096 bytes allocated and a size of 10000, this asks for 5904 bytes from offset 4096.
  calls.preallocate(fd, allocated, size - allocated);  // the answer is not needed
  calls.closeFile(fd);
}

int64_t prealloc_file(const char* path, int64_t increment) {
  return prealloc_file(path, increment, VxFileCalls::system());
}

int64_t prealloc_file(const char* path, int64_t increment, const VxFileCalls& calls) {
  int64_t used = 0, allocated = 0;
  if (increment == 0 || !usedAndAllocated(path, calls, &used, &allocated)) return -1;
  int fd = calls.openReadWrite(path);
  if (fd < 0) return -1;
  int64_t spare = allocated - used;
  // Single precision, as the ratio has always been taken; both sizes 0 give no ratio,
  // which is not above three quarters.
  bool mostlyUsed = allocated > 0 && static_cast<float>(used) / static_cast<float>(allocated) > 0.75f;
  // Length 3072 of 4096 is exactly 0.75, so nothing grows and the answer is 1024. Length 3500 is
  // about 0.85, so an increment of 8192 gives 596 + 8192 = 8788.
  if (mostlyUsed) {
    if (calls.preallocate(fd, allocated, increment) != 0) {
      calls.closeFile(fd);
      return -1;
    }
    spare += increment;
  }
  calls.closeFile(fd);
  return spare;
}

}  // namespace JVMB_QUILLA
