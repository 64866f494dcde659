// A whole file held in one growable memory buffer. The file itself is open only
// inside Load and Save; every other operation works on the buffer. Errors are
// reported in ErrorCode (see ResultCodes.h), never by exceptions.
#pragma once

#include <cstdint>
#include <string>

class TRAMFile {
 public:
  TRAMFile() = default;
  TRAMFile(const TRAMFile&) = delete;
  TRAMFile& operator=(const TRAMFile&) = delete;
  // In mode 2 (write only) saves the buffer to FileName first.
  virtual ~TRAMFile();

  // Reads the whole file; a null name only rewinds. Needs mode 1 or 3.
  virtual void Load(const char* name);
  // Writes the whole buffer atomically (a new file beside the target renamed
  // over it); a failure leaves the previous file untouched. Needs mode 2 or 3.
  virtual void Save(const char* name);
  virtual void PutByte(std::uint8_t b);
  // Reads one CR LF line into buffer (at most size - 2 characters, then LF and
  // NUL) and returns buffer, or null. Every byte comes through GetByte.
  virtual char* GetLine(char* buffer, std::int32_t size);
  // The next byte as 0..255, or -1. Never reads past Length.
  virtual int GetByte();
  virtual void Seek(std::int32_t offset, int origin);

  // Replaces the buffer by a copy of count bytes (modes 2 and 3 only).
  void SetContent(const void* bytes, std::uint32_t count);

  // True when FileName holds a name (the format's "not null").
  bool HasFileName() const { return hasFileName_; }
  void SetFileName(const char* name);

  std::uint32_t Capacity = 0;
  std::uint8_t* Data = nullptr;  // owned, malloc'ed
  std::uint32_t Length = 0;
  std::uint32_t Position = 0;
  std::string FileName;
  std::uint8_t Mode = 0;  // 0 closed, 1 read, 2 write, 3 read and write
  std::int32_t ErrorCode = 0;

 protected:
  // Frees Data; Data null, Length and Capacity 0 (Position stays).
  void FreeData();
  // Called whenever Data is freed or replaced, so that a derived class can
  // drop what it keeps pointing into the old buffer.
  virtual void DataReplaced() {}

 private:
  bool hasFileName_ = false;
};
