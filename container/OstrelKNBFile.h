// The knowledge-base file: plain Windows-1251 text, or the protected container
// (a bit-coded, scrambled stream with salted password digests and a checksum).
// The scrambler and the checksum are obfuscation and a corruption check, not
// encryption; only the passwords are protected, and only as salted digests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
  TOstrelKNBFile();
  ~TOstrelKNBFile() override;

  // With a name: reads the file and starts a new base (both passwords are
  // cleared first); a protected one then stops at 202/203/204 until a
  // password is stored and Load(nullptr) is called. Without a name: retries
  // the pending password stage on the bytes already held, or, once loaded,
  // rewinds to the first content byte. For consultation the read password
  // is wiped once it has been compared: a rewind needs none.
  okb::TResult Load(const char* name) override;
  // Plain text without an EditPassword, else a protected container with fresh
  // random head and salts, written atomically (see AtomicFile.h). Does not
  // look at Mode.
  okb::TResult Save(const char* name) override;
  // Refused (104) while a protected base is open for consultation: its text
  // is never held in the buffer.
  void PutByte(std::uint8_t b) override;
  // For a protected base open for consultation, decodes the next content
  // byte; never reads outside the file bytes, whatever they hold (a stream
  // that ends early gives -1 with 201).
  int GetByte() override;
  // For a protected base open for consultation, decodes again from the first
  // content byte up to the target.
  void Seek(std::int32_t offset, int origin) override;

  // True when GetByte delivers Data[Position] itself (plain text, or a base
  // decoded for editing), so a reader may take the bytes from Data directly
  // while Mode permits reading.
  bool HoldsText() const { return !streaming_ && !(pending_ && format_ != 0); }

  // Up to count bytes as that many GetByte calls deliver them, stopping
  // before the first that fails (which leaves ErrorCode as that call does);
  // the number delivered. A protected base open for consultation is decoded
  // a block at a time on the caller's thread; the bytes and the reader
  // fields end exactly as GetByte leaves them.
  std::uint32_t GetBytes(std::uint8_t* out, std::uint32_t count);
  // For a protected base open for consultation: true when the content from
  // Position up to the declared Length decodes without running out of
  // stream, as reading it for editing requires; the reader fields are left
  // as they were. True for a base whose text is held.
  bool RestOfContentDecodes();
  // A reading position to come back to, for a reader that takes bytes ahead
  // of their use: Return puts Position and the decoder back as Mark found
  // them.
  struct TReadMark {
    std::uint32_t position = 0;
    std::int32_t streamIndex = 0;
    std::int32_t bitCount = 0;
    std::int32_t scramblerState = 0;
    std::uint8_t currentByte = 0;
  };
  // For a protected base open for consultation: the memory of every file
  // byte goes back to the system, as GiveBackBefore gives it. Every call
  // that reads the file bytes again (GetByte and GetBytes, Seek, Save, Load)
  // takes them back first, and fails with 102 as TakeBack does when it
  // cannot. Nothing else changes.
  void GiveBackCoded();

  TReadMark Mark() const { return {position_, streamIndex_, bitCount_, scramblerState_, currentByte_}; }
  void Return(const TReadMark& mark) {
    MoveReader(mark);
    aheadIndex_ = -1;
  }
  // Moves the reader as Return does but keeps the block decoder's bytes
  // ahead, which must then find out for itself that they no longer fit.
  void MoveReaderForTests(const TReadMark& mark) { MoveReader(mark); }

  // Replaces the buffer by plain text, as a plain file's load leaves it
  // (mode 2 or 3; ErrorCode says whether it took).
  void SetPlainContent(const void* bytes, std::uint32_t count);

  std::uint8_t Format() const { return format_; }  // 0 plain, 1 read password, 2 no read password, 3 unknown
  std::uint8_t Purpose() const { return purpose_; }  // 1 consultation, 2 editing
  void SetPurpose(std::uint8_t purpose) { purpose_ = purpose; }
  const TPassword& ReadPassword() const { return readPassword_; }
  const TPassword& EditPassword() const { return editPassword_; }
  void SetReadPassword(const char* text) { readPassword_.Assign(text); }  // null clears
  void SetEditPassword(const char* text) { editPassword_.Assign(text); }
  std::int32_t StreamLastForTests() const { return streamLast_; }
  std::uint8_t CodeByteForTests() const { return codeByte_; }
  // Where the coded stream starts in the file bytes.
  std::size_t StreamOffsetForTests() const { return static_cast<std::size_t>(streamStart_ - data_); }

 protected:
  void DataReplaced() override;
  void DataMoved() override;

 private:
  std::int32_t bitCount_ = 0;
  std::int32_t scramblerState_ = 0;
  std::int32_t streamIndex_ = 0;
  std::int32_t streamLast_ = 0;
  std::uint8_t* streamStart_ = nullptr;  // into data_
  std::uint8_t currentByte_ = 0;
  std::uint8_t codeByte_ = 0;
  std::uint8_t format_ = 0;
  std::uint8_t purpose_ = 0;
  TPassword readPassword_;
  TPassword editPassword_;

  void MoveReader(const TReadMark& mark) {
    position_ = mark.position;
    streamIndex_ = mark.streamIndex;
    bitCount_ = mark.bitCount;
    scramblerState_ = mark.scramblerState;
    currentByte_ = mark.currentByte;
  }

  std::uint8_t DetectFormat();
  std::int32_t CheckPasswords();
  std::uint8_t ScrambleByte(std::uint8_t plain);
  std::uint8_t DescrambleByte(std::uint8_t scrambled);
  void EncodeByte(std::uint8_t b);
  void WriteCodedByte(std::uint8_t b, std::uint8_t* out, std::size_t& used);
  int NextBit();
  // One content byte, bit by bit: single bytes, and the last stream bytes,
  // which a block does not reach.
  std::uint8_t DecodeByte();

  bool Exhausted() const { return streamIndex_ > streamLast_; }
  // Takes back every file byte given back; false, with the buffer emptied,
  // ErrorCode 102 and Format 3, when the file no longer holds them.
  bool HoldFileBytes();
  // Code bits left from the reader's position to the end of the file.
  std::uint64_t BitsLeft() const;
  void ResetReader();
  // Decodes one password field up to its terminator, keeping its first
  // bytes; false when the stream ends inside it.
  bool ReadField(std::uint8_t* kept, std::size_t room, std::size_t& count);
  // Decodes the four bytes of the content length; false if the stream ends
  // inside them.
  bool ReadContentLength(std::uint32_t& length);
  // Reader to the first content byte and Position 0; false if the stream
  // ends before it.
  bool RestartContent();
  void ContinueLoad();
  void FailLoad(std::int32_t code);
  void WriteProtected(const std::uint8_t* content, std::uint32_t count);

  // Decodes up to count content bytes from the reader's position, as as
  // many DecodeByte calls would, stopping before a byte that would start
  // with the stream exhausted; the number decoded. Position is the caller's.
  std::uint32_t DecodeBytes(std::uint8_t* out, std::uint32_t count);
  // The block decoding of DecodeBytes: the bytes that start in the next
  // block of stream bytes and at least two stream bytes before the last, up
  // to count; 0 where none does (or no room for the block could be had).
  std::uint32_t DecodeBlock(std::uint8_t* out, std::uint32_t count);

  // The block decoder's work area, made on first use; false when there is
  // no room for it.
  struct TBlockRoom;
  bool HaveBlockRoom();
  std::unique_ptr<TBlockRoom> blockRoom_;
  std::int32_t aheadIndex_ = -1;  // where the work area's bytes ahead start; -1 none
  bool pending_ = false;    // file bytes held, password stage not yet passed
  bool streaming_ = false;  // protected base open for consultation
  std::size_t streamOffset_ = 0;  // of StreamStart in Data
  std::uint32_t bitBuffer_ = 0;   // the writer's pending bits
  std::int32_t streamStartState_ = 0;
  std::uint32_t scanCursor_ = 0;  // the plain head's reader
  std::uint8_t savedMode_ = 0;    // the mode a load restores once it is through
};
