// The knowledge-base file: plain Windows-1251 text, or the protected container
// (a bit-coded, scrambled stream with salted password digests and a checksum).
// The scrambler and the checksum are obfuscation and a corruption check, not
// encryption; only the passwords are protected, and only as salted digests.
#pragma once

#include <cstdint>
#include <string>

#include "RAMFile.h"

// A password kept by the file object; its bytes are wiped whenever it is
// replaced or destroyed. Empty means "no password", as null does.
class TPassword {
 public:
  TPassword() = default;
  TPassword(const TPassword&) = delete;
  TPassword& operator=(const TPassword&) = delete;
  ~TPassword() { Clear(); }

  void Assign(const char* text);  // null clears
  void Clear();
  bool Empty() const { return value_.empty(); }
  const std::string& Value() const { return value_; }

 private:
  std::string value_;
};

class TOstrelKNBFile : public TRAMFile {
 public:
  TOstrelKNBFile() = default;
  ~TOstrelKNBFile() override;

  void Load(const char* name) override;
  void Save(const char* name) override;
  int GetByte() override;
  void Seek(std::int32_t offset, int origin) override;

  std::uint32_t BitBuffer = 0;
  std::int32_t BitCount = 0;
  std::int32_t ScramblerState = 0;
  std::int32_t StreamStartState = 0;
  std::int32_t StreamIndex = 0;
  std::int32_t StreamLast = 0;
  std::uint8_t* StreamStart = nullptr;  // into Data
  std::uint8_t CurrentByte = 0;
  std::uint32_t ScanCursor = 0;
  std::uint8_t CodeByte = 0;
  std::uint8_t Format = 0;   // 0 plain, 1 read password, 2 no read password, 3 unknown
  std::uint8_t Purpose = 0;  // 1 consultation, 2 editing
  std::uint8_t SavedMode = 0;
  TPassword ReadPassword;
  TPassword EditPassword;
};
