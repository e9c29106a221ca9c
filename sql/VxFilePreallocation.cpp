#include "sql/VxFilePreallocation.h"

namespace JVMB_QUILLA {

// TODO(file preallocation): every function below answers its failure value.
const VxFileCalls& VxFileCalls::system() {
  static const VxFileCalls calls;
  return calls;
}
int get_filesizes(const char* path, int64_t* d, int64_t* a) { return get_filesizes(path, d, a, VxFileCalls::system()); }
int get_filesizes(const char*, int64_t*, int64_t*, const VxFileCalls&) { return -1; }
int64_t get_filesize(const char* path) { return get_filesize(path, VxFileCalls::system()); }
int64_t get_filesize(const char*, const VxFileCalls&) { return 0; }
void reserve_filesize(const char* path, int64_t size) { reserve_filesize(path, size, VxFileCalls::system()); }
void reserve_filesize(const char*, int64_t, const VxFileCalls&) {}
int64_t prealloc_file(const char* path, int64_t inc) { return prealloc_file(path, inc, VxFileCalls::system()); }
int64_t prealloc_file(const char*, int64_t, const VxFileCalls&) { return -1; }

}  // namespace JVMB_QUILLA
