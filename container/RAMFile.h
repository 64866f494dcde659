// A whole file held in one growable memory buffer. The file itself is open only
// inside Load and Save; every other operation works on the buffer. Errors are
// reported in ErrorCode (see ResultCodes.h), never by exceptions.
#pragma once

#include <cstddef>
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

  // For a reader that goes through the buffer once, front to back, taking
  // the bytes from Data itself: the memory of the bytes before offset goes
  // back to the system (whole huge pages of a large file's buffer, while it
  // holds the file's bytes unchanged; else nothing). An offset at or past
  // the file's size gives back all of them, whatever Length a derived class
  // keeps meanwhile. Until they are taken
  // back, Data reads zero there; GetByte, GetLine, PutByte and Save take them
  // back first, from the file Load read (kept open for this, so a file
  // replaced on disk meanwhile still gives the bytes read). The rest of the
  // object's state does not change. A class that reads Data itself calls
  // TakeBack first.
  void GiveBackBefore(std::uint32_t offset);
  // Takes back every byte given back, before a reader takes bytes from Data
  // again. False when the file no longer holds them: the buffer is then
  // emptied (as by a load of an empty file) and ErrorCode is 102.
  bool TakeBack();
  // True while bytes are given back.
  bool GivenBack() const { return givenBack_ != 0; }
  // The bytes from Data on that read zero until taken back.
  std::uint32_t GivenBackBytes() const { return givenBack_; }

  // True when FileName holds a name (the format's "not null").
  bool HasFileName() const { return hasFileName_; }
  void SetFileName(const char* name);

  std::uint32_t Capacity = 0;
  // Owned: malloc'ed, or a mapping of its own for a large loaded file.
  std::uint8_t* Data = nullptr;
  std::uint32_t Length = 0;
  std::uint32_t Position = 0;
  std::string FileName;
  std::uint8_t Mode = 0;  // 0 closed, 1 read, 2 write, 3 read and write
  std::int32_t ErrorCode = 0;
  // From this size on a loaded file's buffer is a mapping of its own, whose
  // memory can be given back (tests lower it to try that on small files).
  std::uint32_t LargeFileSize = 1u << 20;

 protected:
  // Frees Data; Data null, Length and Capacity 0 (Position stays).
  void FreeData();
  // Called whenever Data is freed or replaced, so that a derived class can
  // drop what it keeps pointing into the old buffer.
  virtual void DataReplaced() {}

 private:
  // Reads the whole regular file open as fd into a fresh buffer, malloc'ed
  // or, from LargeFileSize bytes on, a mapping of its own whose memory can
  // go back page by page; returns a result code.
  int ReadWholeFile(int fd);
  // Frees Data however it was made, and forgets what was given back.
  void ReleaseBuffer();
  // Closes the file the buffer was read from, once the buffer differs.
  void ForgetSource();

  bool hasFileName_ = false;
  std::size_t mapped_ = 0;  // the mapping's size when Data is one
  std::uint32_t givenBack_ = 0;  // bytes from Data on whose memory went back
  std::uint32_t sourceSize_ = 0;  // the file's size, while source_ is open
  int source_ = -1;  // the file a mapped buffer was read from
};
