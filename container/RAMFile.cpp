#include "RAMFile.h"

#include "LineReading.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "AtomicFile.h"
#include "ResultCodes.h"

namespace {

bool CanRead(std::uint8_t mode) { return mode == 1 || mode == 3; }
bool CanWrite(std::uint8_t mode) { return mode == 2 || mode == 3; }

// The usual size of a huge page; a mapping of the file's bytes starts on one.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t PageSize() {
  static const std::size_t size = [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
  }();
  return size;
}

// Where a mapping of size bytes stops asking for huge pages: the last two
// megabytes or so are small pages, so that the bytes a reader reads last
// can go back while it still reads them.
std::size_t HugePart(std::size_t size) {
  const std::size_t whole = size / kHugePage * kHugePage;
  return whole >= 2 * kHugePage ? whole - kHugePage : 0;
}

// A private anonymous mapping of size bytes (a multiple of the page size),
// laid on huge-page boundaries and asking for huge pages, which take the
// file's bytes with far fewer faults; null when there is none.
std::uint8_t* MapBuffer(std::size_t size) {
  const std::size_t padded = size + kHugePage;
  void* room = ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(room);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(room, aligned - start);
  const std::uintptr_t tail = aligned + size;
  if (start + padded > tail) ::munmap(reinterpret_cast<void*>(tail), start + padded - tail);
  auto* buffer = reinterpret_cast<std::uint8_t*>(aligned);
#ifdef MADV_HUGEPAGE
  if (HugePart(size) > 0) ::madvise(buffer, HugePart(size), MADV_HUGEPAGE);
#endif
  return buffer;
}

// Reads the first count bytes of the file; false when it gives fewer.
bool ReadFirst(int fd, std::uint8_t* buffer, std::uint32_t count) {
  std::uint32_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, buffer + done, count - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::uint32_t>(got);
  }
  return true;
}

}  // namespace

TRAMFile::~TRAMFile() {
  // Virtual dispatch is over here: this is TRAMFile's own Save, as intended;
  // a derived class saves in its own destructor.
  if (Mode == 2) Save(nullptr);
  FreeData();
}

void TRAMFile::ForgetSource() {
  if (source_ >= 0) ::close(source_);
  source_ = -1;
  sourceSize_ = 0;
}

void TRAMFile::ReleaseBuffer() {
  if (mapped_ != 0) {
    ::munmap(Data, mapped_);
  } else {
    std::free(Data);
  }
  ForgetSource();
  mapped_ = 0;
  givenBack_ = 0;
  Data = nullptr;
}

void TRAMFile::GiveBackBefore(std::uint32_t offset) {
  if (mapped_ == 0 || source_ < 0) return;
  // The file's size, not Length: a protected base counts its content there
  // while the buffer still holds the file.
  const std::uint32_t size = sourceSize_;
  if (offset > size) offset = size;
  // Whole huge pages only, so that none is split; the pages after them are
  // small ones, and go one by one. The last, partly used page goes too once
  // every byte of it has been read.
  const std::size_t huge = HugePart(mapped_);
  auto unitAt = [&](std::size_t at) { return at < huge ? kHugePage : PageSize(); };
  const std::size_t end = offset == size ? mapped_ : offset / unitAt(offset) * unitAt(offset);
  const std::size_t unit = unitAt(givenBack_);
  const std::size_t begin = (givenBack_ + unit - 1) / unit * unit;
  if (end <= begin) return;
  if (::madvise(Data + begin, end - begin, MADV_DONTNEED) != 0) return;
  givenBack_ = static_cast<std::uint32_t>(std::min<std::size_t>(end, size));
}

bool TRAMFile::TakeBack() {
  if (givenBack_ == 0) return true;
  // A file that no longer gives the bytes leaves no half-restored buffer.
  if (ReadFirst(source_, Data, givenBack_)) {
    givenBack_ = 0;
    return true;
  }
  FreeData();
  ErrorCode = okb::kShortRead;
  return false;
}

void TRAMFile::FreeData() {
  ReleaseBuffer();
  Length = 0;
  Capacity = 0;
  DataReplaced();
}

void TRAMFile::SetFileName(const char* name) {
  if (name) {
    FileName = name;
    hasFileName_ = true;
  } else {
    FileName.clear();
    hasFileName_ = false;
  }
}

void TRAMFile::Load(const char* name) {
  if (!CanRead(Mode)) {
    ErrorCode = okb::kReadNotPermitted;
    return;
  }
  if (!name) {
    Position = 0;
    ErrorCode = okb::kOk;
    return;
  }
  const std::uint8_t remembered = Mode;
  Mode = 0;
  FreeData();
  Position = 0;
  // O_NONBLOCK keeps a FIFO of that name from blocking the open.
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  ErrorCode = fd < 0 ? okb::kOpenFailed : ReadWholeFile(fd);
  if (ErrorCode == okb::kOk && mapped_ != 0) {
    source_ = fd;
    sourceSize_ = Length;
  } else if (fd >= 0) {
    ::close(fd);
  }
  if (ErrorCode != okb::kOk) return;
  SetFileName(name);
  Mode = remembered;
}

int TRAMFile::ReadWholeFile(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return okb::kOpenFailed;
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > UINT32_MAX) return okb::kNoMemory;
  const auto size = static_cast<std::uint32_t>(info.st_size);
  if (size > 0 && size >= LargeFileSize) {
    const std::size_t page = PageSize();
    const std::size_t rounded = (std::size_t{size} + page - 1) / page * page;
    Data = MapBuffer(rounded);
    if (Data != nullptr) mapped_ = rounded;
  }
  if (size > 0 && Data == nullptr) {
    Data = static_cast<std::uint8_t*>(std::malloc(size));
    if (Data == nullptr) return okb::kNoMemory;
  }
  if (!ReadFirst(fd, Data, size)) {
    ReleaseBuffer();
    return okb::kShortRead;
  }
  Length = size;
  Capacity = size;
  return okb::kOk;
}

void TRAMFile::Save(const char* name) {
  if (!CanWrite(Mode)) {
    ErrorCode = okb::kOk;
    return;
  }
  if (name) SetFileName(name);
  if (!hasFileName_) {
    ErrorCode = okb::kOk;
    return;
  }
  if (!TakeBack()) return;
  ErrorCode = okb::WriteFileAtomically(FileName, Data, Length);
}

void TRAMFile::PutByte(std::uint8_t b) {
  if (!CanWrite(Mode)) {
    ErrorCode = okb::kWriteNotPermitted;
    return;
  }
  // A Position past Length (only after a Seek beyond the end) appends at
  // Position; the gap is filled with zero bytes so nothing undefined is held.
  if (Position == UINT32_MAX) {
    ErrorCode = okb::kNoMemory;
    return;
  }
  if (!TakeBack()) return;
  // The buffer is no longer the file's bytes: nothing may go back from now.
  ForgetSource();
  const std::uint32_t newLength = Position < Length ? Length : Position + 1;
  if (newLength > Capacity) {
    std::uint64_t grown = Capacity;
    while (grown < newLength) grown = grown * 2 + 512;
    if (grown > UINT32_MAX) grown = UINT32_MAX;
    auto* bigger = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(grown)));
    if (!bigger) {
      ErrorCode = okb::kNoMemory;
      return;
    }
    if (Length > 0) std::memcpy(bigger, Data, Length);
    ReleaseBuffer();
    Data = bigger;
    Capacity = static_cast<std::uint32_t>(grown);
    DataReplaced();
  }
  if (Position > Length) std::memset(Data + Length, 0, Position - Length);
  Length = newLength;
  Data[Position] = b;
  ++Position;
  ErrorCode = okb::kOk;
}

char* TRAMFile::GetLine(char* buffer, std::int32_t size) {
  ErrorCode = okb::kOk;
  return okb::ReadCrLfLine([this] { return GetByte(); }, buffer, size);
}

int TRAMFile::GetByte() {
  if (!CanRead(Mode)) {
    ErrorCode = okb::kReadNotPermitted;
    return -1;
  }
  if (Position < givenBack_ && !TakeBack()) return -1;
  if (Position < Length) {
    ErrorCode = okb::kOk;
    return Data[Position++];
  }
  ErrorCode = okb::kEndOfData;
  return -1;
}

void TRAMFile::Seek(std::int32_t offset, int origin) {
  // Unsigned arithmetic wraps; the position is deliberately left unbounded,
  // GetByte and PutByte check it.
  const auto delta = static_cast<std::uint32_t>(offset);
  switch (origin) {
    case 0: Position = delta; break;
    case 1: Position = Position + delta; break;
    case 2: Position = Length + delta - 1; break;
    default: break;
  }
  ErrorCode = okb::kOk;
}

void TRAMFile::SetContent(const void* bytes, std::uint32_t count) {
  if (!CanWrite(Mode)) {
    ErrorCode = okb::kWriteNotPermitted;
    return;
  }
  if (!bytes) count = 0;
  std::uint8_t* copy = nullptr;
  if (count > 0) {
    copy = static_cast<std::uint8_t*>(std::malloc(count));
    if (!copy) {
      ErrorCode = okb::kNoMemory;
      return;
    }
    std::memcpy(copy, bytes, count);
  }
  ReleaseBuffer();
  Data = copy;
  Length = count;
  Capacity = count;
  DataReplaced();
}
