#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform::detail {

namespace {
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};
}  // namespace

std::optional<Bytes> readWholeFile(const std::string& path, size_t maxBytes) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<uint64_t>(st.st_size) > maxBytes) return std::nullopt;
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  Bytes bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > maxBytes) return std::nullopt;  // grew meanwhile
    bytes.insert(bytes.end(), buf, buf + n);
  }
  return bytes;
}

namespace {

// Writes the bytes to a new temporary file beside `path`, synced; its name goes to
// `tempName`. NO (and no file left) on any failure.
bool writeTemporaryFile(const std::string& path, std::span<const uint8_t> bytes, std::vector<char>* tempName) {
  std::string tmpl = path + ".tmp.XXXXXX";
  std::vector<char>& name = *tempName;
  name.assign(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  Fd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.get() < 0) return false;
  bool ok = ::fchmod(fd.get(), 0644) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd.get()) == 0;
  ok = ::close(fd.release()) == 0 && ok;
  if (!ok) ::unlink(name.data());
  return ok;
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
  if (path.empty()) return false;
  std::vector<char> name;
  if (!writeTemporaryFile(path, bytes, &name)) return false;
  bool ok = ::rename(name.data(), path.c_str()) == 0;
  if (!ok) ::unlink(name.data());
  return ok;
}

bool writeNewFile(const std::string& path, std::span<const uint8_t> bytes, bool* exists) {
  if (exists) *exists = false;
  if (path.empty()) return false;
  std::vector<char> name;
  if (!writeTemporaryFile(path, bytes, &name)) return false;
  // link() never replaces: it fails with EEXIST when anything holds the name, a dangling
  // symbolic link included.
  bool ok = ::link(name.data(), path.c_str()) == 0;
  if (!ok && exists) *exists = errno == EEXIST;
  ::unlink(name.data());
  return ok;
}

}  // namespace platform::detail
