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
  if (mode_ == 2) Save(nullptr);
  FreeData();
}

void TRAMFile::ForgetSource() {
  if (source_ >= 0) ::close(source_);
  source_ = -1;
  sourceSize_ = 0;
}

void TRAMFile::ReleaseBuffer() {
  std::free(data_);
  ForgetSource();
  givenBack_ = 0;
  data_ = nullptr;
}

void TRAMFile::GiveBackBefore(std::uint32_t offset) {
  if (source_ < 0 || givenBack_ != 0 || offset < sourceSize_) return;
  std::free(data_);
  data_ = nullptr;
  givenBack_ = sourceSize_;
}

bool TRAMFile::TakeBack() {
  if (givenBack_ == 0) return true;
  // A file that no longer gives the bytes leaves no half-restored buffer.
  auto* bytes = static_cast<std::uint8_t*>(std::malloc(givenBack_));
  if (bytes != nullptr && ReadFirst(source_, bytes, givenBack_)) {
    data_ = bytes;
    givenBack_ = 0;
    DataMoved();
    return true;
  }
  std::free(bytes);
  FreeData();
  errorCode_ = okb::kShortRead;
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
  length_ = 0;
  capacity_ = 0;
  DataReplaced();
}

void TRAMFile::SetFileName(const char* name) {
  if (name) {
    fileName_ = name;
    hasFileName_ = true;
  } else {
    fileName_.clear();
    hasFileName_ = false;
  }
}

okb::TResult TRAMFile::Load(const char* name) {
  if (!CanRead(mode_)) {
    errorCode_ = okb::kReadNotPermitted;
    return Result();
  }
  if (!name) {
    position_ = 0;
    errorCode_ = okb::kOk;
    return Result();
  }
  const std::uint8_t remembered = mode_;
  mode_ = 0;
  FreeData();
  position_ = 0;
  // O_NONBLOCK keeps a FIFO of that name from blocking the open.
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  errorCode_ = fd < 0 ? okb::kOpenFailed : ReadWholeFile(fd);
  if (errorCode_ == okb::kOk && givenBack_ != 0) {
    source_ = fd;
    sourceSize_ = length_;
  } else if (fd >= 0) {
    ::close(fd);
  }
  if (errorCode_ != okb::kOk) return Result();
  SetFileName(name);
  mode_ = remembered;
  return Result();
}

int TRAMFile::ReadWholeFile(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return okb::kOpenFailed;
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > UINT32_MAX) return okb::kNoMemory;
  const auto size = static_cast<std::uint32_t>(info.st_size);
  length_ = size;
  capacity_ = size;
  // Read when asked for: a reader that goes through them once takes them
  // from the file a window at a time.
  if (size > 0 && size >= largeFileSize_) {
    givenBack_ = size;
    return okb::kOk;
  }
  if (size > 0) {
    data_ = static_cast<std::uint8_t*>(std::malloc(size));
    if (data_ == nullptr || !ReadFirst(fd, data_, size)) {
      const bool noMemory = data_ == nullptr;
      ReleaseBuffer();
      length_ = capacity_ = 0;
      return noMemory ? okb::kNoMemory : okb::kShortRead;
    }
  }
  return okb::kOk;
}

okb::TResult TRAMFile::Save(const char* name) {
  if (!CanWrite(mode_)) {
    errorCode_ = okb::kOk;
    return Result();
  }
  if (name) SetFileName(name);
  if (!hasFileName_) {
    errorCode_ = okb::kOk;
    return Result();
  }
  if (!TakeBack()) return Result();
  errorCode_ = okb::WriteFileAtomically(fileName_, data_, length_);
  return Result();
}

void TRAMFile::PutByte(std::uint8_t b) {
  if (!CanWrite(mode_)) {
    errorCode_ = okb::kWriteNotPermitted;
    return;
  }
  // A Position past Length (only after a Seek beyond the end) appends at
  // Position; the gap is filled with zero bytes so nothing undefined is held.
  if (position_ == UINT32_MAX) {
    errorCode_ = okb::kNoMemory;
    return;
  }
  if (!TakeBack()) return;
  // The buffer is no longer the file's bytes: nothing may go back from now.
  ForgetSource();
  const std::uint32_t newLength = position_ < length_ ? length_ : position_ + 1;
  if (newLength > capacity_) {
    std::uint64_t grown = capacity_;
    while (grown < newLength) grown = grown * 2 + 512;
    if (grown > UINT32_MAX) grown = UINT32_MAX;
    auto* bigger = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(grown)));
    if (!bigger) {
      errorCode_ = okb::kNoMemory;
      return;
    }
    if (length_ > 0) std::memcpy(bigger, data_, length_);
    ReleaseBuffer();
    data_ = bigger;
    capacity_ = static_cast<std::uint32_t>(grown);
    DataReplaced();
  }
  if (position_ > length_) std::memset(data_ + length_, 0, position_ - length_);
  length_ = newLength;
  data_[position_] = b;
  ++position_;
  errorCode_ = okb::kOk;
}

char* TRAMFile::GetLine(char* buffer, std::int32_t size) {
  errorCode_ = okb::kOk;
  return okb::ReadCrLfLine([this] { return GetByte(); }, buffer, size);
}

int TRAMFile::GetByte() {
  if (!CanRead(mode_)) {
    errorCode_ = okb::kReadNotPermitted;
    return -1;
  }
  if (position_ < givenBack_ && !TakeBack()) return -1;
  if (position_ < length_) {
    errorCode_ = okb::kOk;
    return data_[position_++];
  }
  errorCode_ = okb::kEndOfData;
  return -1;
}

void TRAMFile::Seek(std::int32_t offset, int origin) {
  // Unsigned arithmetic wraps; the position is deliberately left unbounded,
  // GetByte and PutByte check it.
  const auto delta = static_cast<std::uint32_t>(offset);
  switch (origin) {
    case 0: position_ = delta; break;
    case 1: position_ = position_ + delta; break;
    case 2: position_ = length_ + delta - 1; break;
    default: break;
  }
  errorCode_ = okb::kOk;
}

void TRAMFile::SetContent(const void* bytes, std::uint32_t count) {
  if (!CanWrite(mode_)) {
    errorCode_ = okb::kWriteNotPermitted;
    return;
  }
  if (!bytes) count = 0;
  std::uint8_t* copy = nullptr;
  if (count > 0) {
    copy = static_cast<std::uint8_t*>(std::malloc(count));
    if (!copy) {
      errorCode_ = okb::kNoMemory;
      return;
    }
    std::memcpy(copy, bytes, count);
  }
  ReleaseBuffer();
  data_ = copy;
  length_ = count;
  capacity_ = count;
  DataReplaced();
}
