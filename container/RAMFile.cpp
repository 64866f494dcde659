#include "RAMFile.h"

#include "LineReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "AtomicFile.h"
#include "ResultCodes.h"

namespace {

bool CanRead(std::uint8_t mode) { return mode == 1 || mode == 3; }
bool CanWrite(std::uint8_t mode) { return mode == 2 || mode == 3; }

// The whole regular file at name in a fresh malloc'ed buffer; returns a result
// code. O_NONBLOCK keeps a FIFO of that name from blocking the open.
int ReadWholeFile(const char* name, std::uint8_t*& bytes, std::uint32_t& count) {
  bytes = nullptr;
  count = 0;
  int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return okb::kOpenFailed;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return okb::kOpenFailed;
  }
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > UINT32_MAX) {
    ::close(fd);
    return okb::kNoMemory;
  }
  const auto size = static_cast<std::uint32_t>(info.st_size);
  std::uint8_t* buffer = nullptr;
  if (size > 0) {
    buffer = static_cast<std::uint8_t*>(std::malloc(size));
    if (!buffer) {
      ::close(fd);
      return okb::kNoMemory;
    }
  }
  std::uint32_t done = 0;
  while (done < size) {
    ssize_t got = ::read(fd, buffer + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::uint32_t>(got);
  }
  ::close(fd);
  if (done < size) {
    std::free(buffer);
    return okb::kShortRead;
  }
  bytes = buffer;
  count = size;
  return okb::kOk;
}

}  // namespace

TRAMFile::~TRAMFile() {
  // Virtual dispatch is over here: this is TRAMFile's own Save, as intended;
  // a derived class saves in its own destructor.
  if (Mode == 2) Save(nullptr);
  FreeData();
}

void TRAMFile::FreeData() {
  std::free(Data);
  Data = nullptr;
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
  std::uint8_t* bytes = nullptr;
  std::uint32_t count = 0;
  ErrorCode = ReadWholeFile(name, bytes, count);
  if (ErrorCode != okb::kOk) return;
  Data = bytes;
  Length = count;
  Capacity = count;
  SetFileName(name);
  Mode = remembered;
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
    std::free(Data);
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
  std::free(Data);
  Data = copy;
  Length = count;
  Capacity = count;
  DataReplaced();
}
