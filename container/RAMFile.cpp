#include "RAMFile.h"

#include "LineReading.h"

#include <fcntl.h>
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
  std::free(Data);
  ForgetSource();
  givenBack_ = 0;
  Data = nullptr;
}

void TRAMFile::GiveBackBefore(std::uint32_t offset) {
  if (source_ < 0 || givenBack_ != 0 || offset < sourceSize_) return;
  std::free(Data);
  Data = nullptr;
  givenBack_ = sourceSize_;
}

bool TRAMFile::TakeBack() {
  if (givenBack_ == 0) return true;
  // A file that no longer gives the bytes leaves no half-restored buffer.
  auto* bytes = static_cast<std::uint8_t*>(std::malloc(givenBack_));
  if (bytes != nullptr && ReadFirst(source_, bytes, givenBack_)) {
    Data = bytes;
    givenBack_ = 0;
    DataMoved();
    return true;
  }
  std::free(bytes);
  FreeData();
  ErrorCode = okb::kShortRead;
  return false;
}

std::uint32_t TRAMFile::ReadGivenBack(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) const {
  if (givenBack_ == 0 || offset >= givenBack_) return 0;
  count = std::min(count, givenBack_ - offset);
  for (;;) {
    const ssize_t got = ::pread(source_, buffer, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    return got > 0 ? static_cast<std::uint32_t>(got) : 0;
  }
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

okb::TResult TRAMFile::Load(const char* name) {
  if (!CanRead(Mode)) {
    ErrorCode = okb::kReadNotPermitted;
    return Result();
  }
  if (!name) {
    Position = 0;
    ErrorCode = okb::kOk;
    return Result();
  }
  const std::uint8_t remembered = Mode;
  Mode = 0;
  FreeData();
  Position = 0;
  // O_NONBLOCK keeps a FIFO of that name from blocking the open.
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  ErrorCode = fd < 0 ? okb::kOpenFailed : ReadWholeFile(fd);
  if (ErrorCode == okb::kOk && givenBack_ != 0) {
    source_ = fd;
    sourceSize_ = Length;
  } else if (fd >= 0) {
    ::close(fd);
  }
  if (ErrorCode != okb::kOk) return Result();
  SetFileName(name);
  Mode = remembered;
  return Result();
}

int TRAMFile::ReadWholeFile(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return okb::kOpenFailed;
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > UINT32_MAX) return okb::kNoMemory;
  const auto size = static_cast<std::uint32_t>(info.st_size);
  Length = size;
  Capacity = size;
  // Read when asked for: a reader that goes through them once takes them
  // from the file a window at a time.
  if (size > 0 && size >= LargeFileSize) {
    givenBack_ = size;
    return okb::kOk;
  }
  if (size > 0) {
    Data = static_cast<std::uint8_t*>(std::malloc(size));
    if (Data == nullptr || !ReadFirst(fd, Data, size)) {
      const bool noMemory = Data == nullptr;
      ReleaseBuffer();
      Length = Capacity = 0;
      return noMemory ? okb::kNoMemory : okb::kShortRead;
    }
  }
  return okb::kOk;
}

okb::TResult TRAMFile::Save(const char* name) {
  if (!CanWrite(Mode)) {
    ErrorCode = okb::kOk;
    return Result();
  }
  if (name) SetFileName(name);
  if (!hasFileName_) {
    ErrorCode = okb::kOk;
    return Result();
  }
  if (!TakeBack()) return Result();
  ErrorCode = okb::WriteFileAtomically(FileName, Data, Length);
  return Result();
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
