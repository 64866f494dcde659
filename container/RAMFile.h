// A whole file held in one growable memory buffer. The file itself is open only
// inside Load and Save, and while a large loaded file's bytes are given back
// (see GiveBackBefore); every other operation works on the buffer. Errors are
// reported in ErrorCode() (see ResultCodes.h), never by exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ResultCodes.h"

class TRAMFile {
 public:
  TRAMFile() = default;
  TRAMFile(const TRAMFile&) = delete;
  TRAMFile& operator=(const TRAMFile&) = delete;
  // In mode 2 (write only) saves the buffer to FileName first.
  virtual ~TRAMFile();

  // Reads the whole file; a null name only rewinds. Needs mode 1 or 3.
  // Load and Save give ErrorCode as they leave it as their result.
  virtual okb::TResult Load(const char* name);
  // Writes the whole buffer atomically (a new file beside the target renamed
  // over it); a failure leaves the previous file untouched. Needs mode 2 or 3.
  virtual okb::TResult Save(const char* name);
  virtual void PutByte(std::uint8_t b);
  // Reads one CR LF line into buffer (at most size - 2 characters, then LF and
  // NUL) and returns buffer, or null. Every byte comes through GetByte.
  virtual char* GetLine(char* buffer, std::int32_t size);
  // The next byte as 0..255, or -1. Never reads past Length.
  virtual int GetByte();
  virtual void Seek(std::int32_t offset, int origin);

  // Replaces the buffer by a copy of count bytes (modes 2 and 3 only).
  void SetContent(const void* bytes, std::uint32_t count);

  // A loaded file of LargeFileSize bytes or more is not read at once: its
  // bytes are given back from the start, and a reader that goes through them
  // once takes them with ReadGivenBack a window at a time. Until they are
  // taken back Data is null; GetByte, GetLine, PutByte and Save take them
  // back first, from the file Load opened (kept open for this, so a file
  // replaced on disk meanwhile still gives the bytes it had). A class that
  // reads Data itself calls TakeBack first. GiveBackBefore with an offset at
  // or past the file's size gives a buffer that still holds the file's bytes
  // back again; any other offset gives nothing back.
  void GiveBackBefore(std::uint32_t offset);
  // Takes back every byte given back. False when the file no longer holds
  // them: the buffer is then emptied (as by a load of an empty file) and
  // ErrorCode is 102.
  bool TakeBack();
  // Up to count of the bytes given back, from offset on, read from the file
  // into buffer; the number read, 0 at their end or when the file fails.
  std::uint32_t ReadGivenBack(std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) const;
  // True while bytes are given back.
  bool GivenBack() const { return givenBack_ != 0; }

  // True when FileName holds a name (the format's "not null").
  bool HasFileName() const { return hasFileName_; }
  void SetFileName(const char* name);

  std::int32_t ErrorCode() const { return errorCode_; }
  // For a reader that takes the bytes without GetByte (from Data, or decoded
  // ahead), to leave ErrorCode and Position as the calls it stands for would.
  void SetErrorCode(std::int32_t code) { errorCode_ = code; }
  void SetPosition(std::uint32_t position) { position_ = position; }
  std::uint8_t Mode() const { return mode_; }
  void SetMode(std::uint8_t mode) { mode_ = mode; }
  // Null while the bytes are given back or nothing is held.
  const std::uint8_t* Data() const { return data_; }
  std::uint32_t Length() const { return length_; }
  std::uint32_t Position() const { return position_; }
  std::uint32_t Capacity() const { return capacity_; }
  const std::string& FileName() const { return fileName_; }
  // Tests lower it to give back the bytes of small files.
  void SetLargeFileSizeForTests(std::uint32_t size) { largeFileSize_ = size; }

 protected:
  okb::TResult Result() const {
    okb::TResult result;
    result.code = errorCode_;
    return result;
  }
  // Frees Data; Data null, Length and Capacity 0 (Position stays).
  void FreeData();
  // Called whenever Data is freed or replaced, so that a derived class can
  // drop what it keeps pointing into the old buffer.
  virtual void DataReplaced() {}
  // Called when TakeBack puts the same bytes back at another address.
  virtual void DataMoved() {}

  // Open to the one derived class, which decodes into and out of the buffer.
  std::uint32_t capacity_ = 0;
  std::uint8_t* data_ = nullptr;  // owned, malloc'ed
  std::uint32_t length_ = 0;
  std::uint32_t position_ = 0;
  std::string fileName_;
  std::uint8_t mode_ = 0;  // 0 closed, 1 read, 2 write, 3 read and write
  std::int32_t errorCode_ = okb::kOk;
  // From this size on a loaded file is read when asked for.
  std::uint32_t largeFileSize_ = 1u << 20;

 private:
  // Reads the whole regular file open as fd into a fresh buffer or, from
  // LargeFileSize bytes on, leaves its bytes given back; a result code.
  int ReadWholeFile(int fd);
  // Frees Data however it was made, and forgets what was given back.
  void ReleaseBuffer();
  // Closes the file the buffer was read from, once the buffer differs.
  void ForgetSource();

  bool hasFileName_ = false;
  std::uint32_t givenBack_ = 0;  // bytes from Data on whose memory went back
  std::uint32_t sourceSize_ = 0;  // the file's size, while source_ is open
  int source_ = -1;  // the file a mapped buffer was read from
};
