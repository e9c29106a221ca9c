// Preallocation of database files: exact numbers with given sizes, and a real temp file.
#include <fstream>

#include "SqlTestSupport.h"
#include "sql/VxFilePreallocation.h"

namespace sqltest {
namespace {

using namespace JVMB_QUILLA;

// Platform calls over fixed sizes that record what was asked.
struct FakeFile {
  // Nonzero makes the sizes call fail with this code before it writes either output.
  int sizesError = 0;
  int64_t data = 0, allocated = 0;
  bool openFails = false;
  // Answered by the preallocation call as it stands, 0 meaning success. The request is recorded
  // first, so a refused one still shows in the list.
  int refusal = 0;
  int opens = 0, closes = 0;
  std::vector<std::pair<int64_t, int64_t>> preallocations;  // offset, length

  // The functions capture this object, so it must stay alive and in place while they are in use,
  // and what they record lands here rather than in a copy.
  VxFileCalls calls() {
    return VxFileCalls{
        [this](const char*, int64_t* d, int64_t* a) {
          if (sizesError) return sizesError;
          *d = data;
          *a = allocated;
          return 0;
        },
        [this](const char*) {
          if (openFails) return -1;
          ++opens;
          return 7;
        },
        [this](int, int64_t offset, int64_t length) {
          preallocations.emplace_back(offset, length);
          return refusal;
        },
        [this](int) { ++closes; },
    };
  }
};

// The answer is the free space, allocated minus data. More is asked for only when over three
// quarters is used: 4000 of 4096 asks for 1048576 bytes at offset 4096 and answers 4096 + 1048576
// - 4000 = 1048672, while exactly 3072 of 4096 asks for nothing and answers 1024.
TEST(Preallocation, PreallocFileTable) {
  struct Case {
    const char* name;
    FakeFile file;
    int64_t increment;
    int64_t answer;
    std::vector<std::pair<int64_t, int64_t>> preallocations;
  };
  auto file = [](int64_t data, int64_t allocated) {
    FakeFile f;
    f.data = data;
    f.allocated = allocated;
    return f;
  };
  FakeFile missing;
  missing.sizesError = ENOENT;
  FakeFile locked = file(4000, 4096);
  locked.openFails = true;
  FakeFile refusing = file(4000, 4096);
  refusing.refusal = EOPNOTSUPP;
  const Case cases[] = {
      {"a quarter used", file(1000, 4096), 1048576, 3096, {}},
      {"mostly used", file(4000, 4096), 1048576, 1048672, {{4096, 1048576}}},
      {"exactly three quarters", file(3072, 4096), 100, 1024, {}},
      {"sparse: the larger counts as allocated", file(8192, 4096), 100, 4096, {}},
      {"empty and nothing allocated", file(0, 0), 100, 0, {}},
      {"increment 0", file(4000, 4096), 0, -1, {}},
      {"missing file", missing, 100, -1, {}},
      {"cannot be opened", locked, 100, -1, {}},
      {"refused", refusing, 100, -1, {{4096, 100}}},
  };
  // Taken by value because the table is const and the fake has to count calls.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(prealloc_file("f", c.increment, c.file.calls()), c.answer);
    EXPECT_EQ(c.file.preallocations, c.preallocations);
    // A failed open is not counted, so this also proves that nothing is closed after one, and that
    // a refused preallocation still closes its file.
    EXPECT_EQ(c.file.closes, c.file.opens);
  }
}

// The size is a total, not an increment: 10000 over 4096 allocated asks for the missing 5904. In a
// sparse file the data length is the larger value, so the request starts at 9000 and covers 1000.
TEST(Preallocation, ReserveAndSizesTable) {
  struct Case {
    const char* name;
    int64_t data, allocated, size;
    std::vector<std::pair<int64_t, int64_t>> preallocations;
  };
  const Case cases[] = {
      {"size 0", 100, 4096, 0, {}},
      {"not above the allocation", 100, 4096, 4096, {}},
      {"above the allocation", 100, 4096, 10000, {{4096, 5904}}},
      {"sparse file", 9000, 4096, 10000, {{9000, 1000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFile f;
    f.data = c.data;
    f.allocated = c.allocated;
    reserve_filesize("f", c.size, f.calls());
    EXPECT_EQ(f.preallocations, c.preallocations);
    EXPECT_EQ(f.opens, c.preallocations.empty() ? 0 : 1);
    EXPECT_EQ(f.closes, f.opens);
    EXPECT_EQ(get_filesize("f", f.calls()), c.data);
  }
  FakeFile missing;
  missing.sizesError = ENOENT;
  reserve_filesize("f", 10000, missing.calls());
  // Without known sizes the reservation gives up before opening the file.
  EXPECT_EQ(missing.opens, 0);
  EXPECT_EQ(get_filesize("f", missing.calls()), 0);
  int64_t d = -5, a = -5;
  EXPECT_EQ(get_filesizes("f", &d, &a, missing.calls()), ENOENT);
  EXPECT_EQ(d, -5);  // not written on failure
}

TEST(Preallocation, RealFile) {
  TempDir dir;
  std::string path = dir.file("Library.db");
  EXPECT_EQ(prealloc_file(path.c_str(), 4096), -1);  // missing
  EXPECT_EQ(get_filesize(path.c_str()), 0);
  { std::ofstream(path, std::ios::binary) << std::string(4000, 'x'); }
  int64_t data = 0, allocated = 0;
  ASSERT_EQ(get_filesizes(path.c_str(), &data, &allocated), 0);
  ASSERT_EQ(data, 4000);
  const int64_t increment = 1 << 20;
  // Either length may be the larger one, so the target is built on both to be sure it lies above
  // the present allocation.
  reserve_filesize(path.c_str(), std::max(data, allocated) + increment);
  int64_t data2 = 0, reserved = 0;
  ASSERT_EQ(get_filesizes(path.c_str(), &data2, &reserved), 0);
  // A refusal is not reported by the call and shows only in the sizes; the checks below need the
  // space to be there.
  if (reserved < std::max(data, allocated) + increment) GTEST_SKIP() << "the file system refuses preallocation";
  EXPECT_EQ(data2, 4000);  // the length never changes
  // Now mostly free: nothing more is allocated.
  EXPECT_EQ(prealloc_file(path.c_str(), increment), reserved - 4000);

  auto db = makeRef<VxKDatabaseManager>(path);
  EXPECT_EQ(db->filesize(), 4000);
  // This takes a total size, the next call an increment. The check below is a lower bound because
  // a file system may round up.
  db->reserveDatabaseSize(reserved + increment);
  db->increaseDatabaseSize(increment);
  int64_t data3 = 0, reserved2 = 0;
  ASSERT_EQ(get_filesizes(path.c_str(), &data3, &reserved2), 0);
  EXPECT_EQ(data3, 4000);
  EXPECT_GE(reserved2, reserved + increment);
}

}  // namespace
}  // namespace sqltest
