#include "OstrelKNBFile.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "AtomicFile.h"
#include "OstrelKNBCoding.h"
#include "ResultCodes.h"

namespace knb = okb::knb;

void TPassword::Assign(const char* text) {
  Clear();
  if (text) value_.assign(text);
}

void TPassword::Clear() {
  // The whole allocation, not only the current size: an earlier, longer
  // password may have left its tail there.
  value_.resize(value_.capacity());
  OPENSSL_cleanse(value_.data(), value_.size());
  value_.clear();
}

// The block decoder's work area: one block of stream bytes descrambled with
// the states after each, and the decoding table of the code byte in use.
struct TOstrelKNBFile::TBlockRoom {
  // Stream bytes per block: they and the work area stay in the processor's
  // nearest caches.
  static constexpr std::size_t kSpan = 16 * 1024;
  // The decoder loads up to 16 bytes past the byte that holds the last
  // byte's 12th bit.
  static constexpr std::size_t kStream = kSpan + 2 + 17;
  // plain and states go on past a block's bytes with those descrambled
  // while it was decoded: heldAfter of them after the byte at heldAt, valid
  // while the reader stands at StreamIndex aheadIndex_ of stream.
  std::uint8_t plain[2 * kStream];
  std::uint8_t states[2 * kStream];
  std::size_t heldAt = 0;
  std::size_t heldAfter = 0;
  const std::uint8_t* stream = nullptr;
  knb::TDecodeTable table;
  std::uint8_t tableCode = 0;
  bool tableMade = false;
};

TOstrelKNBFile::TOstrelKNBFile() = default;

TOstrelKNBFile::~TOstrelKNBFile() {
  if (mode_ == 2) Save(nullptr);
  mode_ = 0;
}

void TOstrelKNBFile::DataReplaced() {
  pending_ = false;
  streaming_ = false;
  streamStart_ = nullptr;
  aheadIndex_ = -1;
}

// ---------------------------------------------------------------------------
// Scrambler and prefix code

std::uint8_t TOstrelKNBFile::ScrambleByte(std::uint8_t plain) {
  const std::uint8_t scrambled = knb::Scramble(scramblerState_, plain);
  scramblerState_ = knb::NextState(scramblerState_, plain);
  return scrambled;
}

std::uint8_t TOstrelKNBFile::DescrambleByte(std::uint8_t scrambled) {
  const std::uint8_t plain = knb::Descramble(scramblerState_, scrambled);
  scramblerState_ = knb::NextState(scramblerState_, plain);
  return plain;
}

void TOstrelKNBFile::EncodeByte(std::uint8_t b) {
  std::uint32_t bits = 0;
  int length = 0;
  knb::EncodeBits(codeByte_, b, bits, length);
  // Pending bits sit at the top of bitBuffer_, the oldest highest.
  bitBuffer_ |= bits << (32 - bitCount_ - length);
  bitCount_ += length;
}

void TOstrelKNBFile::WriteCodedByte(std::uint8_t b, std::uint8_t* out, std::size_t& used) {
  EncodeByte(b);
  while (bitCount_ >= 8) {
    out[used++] = ScrambleByte(static_cast<std::uint8_t>(bitBuffer_ >> 24));
    bitBuffer_ <<= 8;
    bitCount_ -= 8;
  }
}

int TOstrelKNBFile::NextBit() {
  const int bit = (currentByte_ >> (7 - bitCount_)) & 1;
  if (++bitCount_ > 7) {
    bitCount_ = 0;
    if (streamIndex_ < streamLast_) {
      ++streamIndex_;
      currentByte_ = DescrambleByte(streamStart_[streamIndex_]);
    } else {
      // Exhausted: CurrentByte stays, so later bits never come from outside
      // the file.
      streamIndex_ = streamLast_ + 1;
    }
  }
  return bit;
}

std::uint8_t TOstrelKNBFile::DecodeByte() {
  unsigned value = 0;
  for (int position = 0; position < 4; ++position) {
    int slot;
    if (NextBit() == 1) {
      slot = 1;
    } else if (NextBit() == 0) {
      slot = 2;
    } else {
      slot = NextBit() == 1 ? 0 : 3;
    }
    value |= ((codeByte_ >> (2 * slot)) & 3u) << (2 * position);
  }
  return static_cast<std::uint8_t>(value);
}

std::uint32_t TOstrelKNBFile::DecodeBlock(std::uint8_t* out, std::uint32_t count) {
  // The bytes DecodeByte would read from the stream alone, its last bit
  // never reached: those that start two stream bytes or more before the
  // last.
  if (streamStart_ == nullptr || streamIndex_ < 0 || streamIndex_ > streamLast_ - 2 ||
      static_cast<std::uint32_t>(bitCount_) > 7 || static_cast<std::uint32_t>(scramblerState_) > 15 || count == 0) {
    return 0;
  }
  if (!HaveBlockRoom()) return 0;
  TBlockRoom& room = *blockRoom_;
  if (!room.tableMade || room.tableCode != codeByte_) {
    knb::MakeDecodeTable(codeByte_, room.table);
    room.tableCode = codeByte_;
    room.tableMade = true;
  }
  // Bits are counted from the first bit of the current byte: the bytes
  // that start in the next span stream bytes, up to count.
  const std::uint64_t end = std::min<std::uint64_t>(TBlockRoom::kSpan * 8, std::uint64_t(streamLast_ - streamIndex_ - 1) * 8);
  // plain[i] is the stream byte i after the current one, descrambled, and
  // states[i] the state after it; past the stream, zeros the decoder reads
  // but never uses.
  const std::size_t need = static_cast<std::size_t>(((end + 11) >> 3) + 17);
  const std::size_t held = std::min<std::size_t>(need - 1, static_cast<std::size_t>(streamLast_ - streamIndex_));
  // The bytes the block before left descrambled past where the reader now
  // stands, if it stands where that block left it.
  std::size_t ready = 0;
  if (aheadIndex_ == streamIndex_ && room.stream == streamStart_ && room.states[room.heldAt] == scramblerState_ &&
      room.plain[room.heldAt] == currentByte_) {
    ready = std::min(room.heldAfter, held);
    std::memmove(room.plain + 1, room.plain + room.heldAt + 1, ready);
    std::memmove(room.states + 1, room.states + room.heldAt + 1, ready);
  }
  room.plain[0] = currentByte_;
  room.states[0] = static_cast<std::uint8_t>(scramblerState_);
  knb::DescrambleRun(streamStart_ + streamIndex_ + 1 + ready, held - ready, room.states[ready], room.plain + 1 + ready,
                     room.states + 1 + ready);
  std::memset(room.plain + 1 + held, 0, need - 1 - held);
  // The stream bytes after those, for the next block.
  knb::TDescrambleAhead ahead{streamStart_ + streamIndex_ + 1 + held,
                              std::min<std::size_t>(TBlockRoom::kStream, streamLast_ - streamIndex_ - held),
                              room.states[held], room.plain + 1 + held, room.states + 1 + held};
  std::uint64_t after = static_cast<std::uint64_t>(bitCount_);
  const auto produced =
      static_cast<std::uint32_t>(knb::DecodeRun(room.plain, after, end, room.table, out, count, &ahead));
  const auto index = static_cast<std::size_t>(after >> 3);
  room.heldAt = index;
  room.heldAfter = held + ahead.done - index;
  room.stream = streamStart_;
  streamIndex_ += static_cast<std::int32_t>(index);
  bitCount_ = static_cast<std::int32_t>(after & 7);
  currentByte_ = room.plain[index];
  scramblerState_ = room.states[index];
  aheadIndex_ = streamIndex_;
  return produced;
}

bool TOstrelKNBFile::HaveBlockRoom() {
  if (!blockRoom_) blockRoom_.reset(new (std::nothrow) TBlockRoom);
  return blockRoom_ != nullptr;
}

std::uint32_t TOstrelKNBFile::DecodeBytes(std::uint8_t* out, std::uint32_t count) {
  std::uint32_t done = 0;
  while (done < count) {
    const std::uint32_t run = DecodeBlock(out + done, count - done);
    done += run;
    if (run > 0) continue;
    if (Exhausted()) break;
    out[done++] = DecodeByte();
  }
  return done;
}

// ---------------------------------------------------------------------------
// Reader

std::uint64_t TOstrelKNBFile::BitsLeft() const {
  if (Exhausted()) return 0;
  return static_cast<std::uint64_t>(streamLast_ - streamIndex_ + 1) * 8 -
         static_cast<std::uint64_t>(bitCount_);
}

bool TOstrelKNBFile::HoldFileBytes() {
  if (TakeBack()) return true;
  format_ = 3;  // the buffer is empty now, as after a failed load
  return false;
}

void TOstrelKNBFile::DataMoved() {
  if (streaming_) streamStart_ = data_ + streamOffset_;
}

void TOstrelKNBFile::SetPlainContent(const void* bytes, std::uint32_t count) {
  errorCode_ = okb::kOk;
  SetContent(bytes, count);
  if (errorCode_ == okb::kOk) format_ = 0;
}

void TOstrelKNBFile::GiveBackCoded() {
  if (!streaming_) return;
  GiveBackBefore(UINT32_MAX);
  if (GivenBack()) streamStart_ = nullptr;  // until the bytes are back
}

void TOstrelKNBFile::ResetReader() {
  streamIndex_ = 0;
  bitCount_ = 0;
  scramblerState_ = streamStartState_;
  currentByte_ = DescrambleByte(streamStart_[0]);
}

bool TOstrelKNBFile::ReadField(std::uint8_t* kept, std::size_t room, std::size_t& count) {
  count = 0;
  for (;;) {
    const std::uint8_t b = DecodeByte();
    if (b == knb::kFieldEnd) return true;
    if (kept && count < room) kept[count] = b;
    ++count;
    if (Exhausted()) return false;
  }
}

bool TOstrelKNBFile::ReadContentLength(std::uint32_t& length) {
  length = 0;
  for (int i = 0; i < 4; ++i) {
    length = (length << 8) | DecodeByte();
    if (Exhausted()) return false;
  }
  return true;
}

bool TOstrelKNBFile::RestartContent() {
  ResetReader();
  position_ = 0;
  std::size_t count = 0;
  std::uint32_t length = 0;
  return ReadField(nullptr, 0, count) && ReadField(nullptr, 0, count) && ReadContentLength(length);
}

// ---------------------------------------------------------------------------
// Loading

std::uint8_t TOstrelKNBFile::DetectFormat() {
  errorCode_ = okb::kOk;
  scanCursor_ = 0;
  const std::uint32_t size = length_;
  if (size == 0) {
    errorCode_ = okb::kNotAKnowledgeBase;
    return 3;
  }
  const std::uint8_t first = data_[scanCursor_++];
  if (first == 13 || first >= 32) return 0;
  if (first > knb::kMaxMarker) {
    errorCode_ = okb::kNotAKnowledgeBase;
    return 3;
  }
  if (size < knb::kHeaderOffset + knb::kHeaderSize ||
      std::memcmp(data_ + knb::kHeaderOffset, knb::kHeaderText, knb::kHeaderSize) != 0) {
    errorCode_ = okb::kNotAKnowledgeBase;
    return 3;
  }
  scanCursor_ = knb::kFillerCountOffset;

  auto damaged = [this]() -> std::uint8_t {
    errorCode_ = okb::kDamagedContainer;
    return 3;
  };
  // The reader's indices are signed 32-bit; no real base comes near this.
  if (size < knb::kFillerCountOffset + knb::kChecksumSize || size > INT32_MAX) return damaged();
  const std::uint32_t body = size - static_cast<std::uint32_t>(knb::kChecksumSize);
  const std::uint32_t stored = (std::uint32_t{data_[body]} << 24) | (std::uint32_t{data_[body + 1]} << 16) |
                               (std::uint32_t{data_[body + 2]} << 8) | data_[body + 3];
  if (knb::Checksum(data_, body) != stored) return damaged();

  // From here the head may run into the checksum bytes of a short file; only
  // the end of the file bounds it.
  const std::uint8_t fillers = data_[scanCursor_++];
  scanCursor_ += fillers % 9 + 1;
  if (scanCursor_ >= size) return damaged();
  scramblerState_ = knb::StateFromSeed(data_[scanCursor_++]);
  if (scanCursor_ >= size) return damaged();
  codeByte_ = DescrambleByte(data_[scanCursor_++]);
  if (scanCursor_ >= size) return damaged();

  streamOffset_ = scanCursor_;
  streamStart_ = data_ + streamOffset_;
  streamLast_ = static_cast<std::int32_t>(size - scanCursor_ - 1);
  streamStartState_ = scramblerState_;
  streamIndex_ = 0;
  bitCount_ = 0;
  currentByte_ = DescrambleByte(streamStart_[0]);

  std::size_t editLength = 0;
  std::size_t readLength = 0;
  if (!ReadField(nullptr, 0, editLength) || !ReadField(nullptr, 0, readLength)) return damaged();
  if (editLength == 0) return damaged();
  return readLength > 0 ? 1 : 2;
}

std::int32_t TOstrelKNBFile::CheckPasswords() {
  // Any purpose but editing is treated as consultation, so that a purpose
  // left unset never skips the read password.
  const bool editing = purpose_ == 2;
  if (!editing && format_ == 1 && readPassword_.Empty()) return okb::kReadPasswordNeeded;
  if (editing && editPassword_.Empty()) return okb::kEditPasswordNeeded;

  std::uint8_t field[knb::kRecordSize];
  std::size_t count = 0;
  if (!ReadField(field, sizeof field, count)) return okb::kDamagedContainer;
  // Only editing asks for the edit password; a consultation does not start
  // the digest library for it.
  const bool editMatches = editing && knb::PasswordMatches(field, count, editPassword_.Value());
  if (!ReadField(field, sizeof field, count)) return okb::kDamagedContainer;
  if (editing) return editMatches ? okb::kOk : okb::kWrongPassword;
  if (count == 0) return readPassword_.Empty() ? okb::kOk : okb::kWrongPassword;
  return knb::PasswordMatches(field, count, readPassword_.Value()) ? okb::kOk : okb::kWrongPassword;
}

void TOstrelKNBFile::FailLoad(std::int32_t code) {
  FreeData();
  position_ = 0;
  format_ = 3;
  errorCode_ = code;
}

okb::TResult TOstrelKNBFile::Load(const char* name) {
  aheadIndex_ = -1;
  if (!name) {
    ContinueLoad();
    return Result();
  }
  if (mode_ != 1 && mode_ != 3) {
    errorCode_ = okb::kReadNotPermitted;
    return Result();
  }
  FreeData();
  position_ = 0;
  savedMode_ = mode_;
  readPassword_.Clear();
  editPassword_.Clear();
  TRAMFile::Load(name);
  mode_ = 0;
  if (errorCode_ != okb::kOk) {
    format_ = 3;
    return Result();
  }
  // A large plain text for consultation stays in the file, to be read a
  // window at a time; everything else is read whole.
  std::uint8_t first = 0;
  if (GivenBack() && purpose_ != 2 && ReadGivenBack(0, &first, 1) == 1 && (first == 13 || first >= 32)) {
    errorCode_ = okb::kOk;
    scanCursor_ = 1;
    format_ = 0;
  } else if (!TakeBack()) {
    FailLoad(okb::kShortRead);
    return Result();
  } else {
    format_ = DetectFormat();
  }
  if (errorCode_ != okb::kOk) {
    FailLoad(errorCode_);
    return Result();
  }
  pending_ = true;
  ContinueLoad();
  return Result();
}

void TOstrelKNBFile::ContinueLoad() {
  if (pending_ && mode_ != 0) {
    // An owner that set the reading mode again before retrying the
    // password still means the retry, not a rewind over the raw file bytes.
    if (mode_ == 1 || mode_ == 3) savedMode_ = mode_;
    mode_ = 0;
  }
  if (mode_ != 0) {
    // Nothing pending. A rewind, as a plain in-memory file does.
    if (mode_ == 1 || mode_ == 3) {
      if (streaming_) {
        if (!HoldFileBytes()) return;
        Seek(0, 0);
      } else {
        position_ = 0;
      }
    }
    errorCode_ = okb::kOk;
    return;
  }
  if (!pending_) {
    // Nothing loaded, or the last load failed: reading stays refused.
    errorCode_ = okb::kReadNotPermitted;
    return;
  }
  if (format_ == 0) {
    pending_ = false;
    position_ = 0;
    mode_ = savedMode_;
    errorCode_ = okb::kOk;
    return;
  }

  if (!HoldFileBytes()) {
    FailLoad(okb::kShortRead);
    return;
  }
  ResetReader();
  const std::int32_t verdict = CheckPasswords();
  // A consultation's read password has done its work once compared: a
  // reload rewinds without it, a retry after a refusal brings a new one.
  if (purpose_ != 2 && verdict != okb::kReadPasswordNeeded) readPassword_.Clear();
  if (verdict == okb::kEditPasswordNeeded || verdict == okb::kReadPasswordNeeded ||
      verdict == okb::kWrongPassword) {
    errorCode_ = verdict;  // the file bytes stay for another try
    return;
  }
  if (verdict != okb::kOk) {
    FailLoad(verdict);
    return;
  }
  std::uint32_t contentLength = 0;
  // Every content byte takes at least four code bits; a length beyond that
  // cannot be right, and is refused before a buffer of that size is sought.
  if (!ReadContentLength(contentLength) || contentLength > BitsLeft() / 4) {
    FailLoad(okb::kDamagedContainer);
    return;
  }

  if (purpose_ == 2) {
    std::uint8_t* content = nullptr;
    if (contentLength > 0) {
      content = static_cast<std::uint8_t*>(std::malloc(contentLength));
      if (!content) {
        FailLoad(okb::kNoMemory);
        return;
      }
    }
    if (DecodeBytes(content, contentLength) != contentLength || (contentLength > 0 && Exhausted())) {
      std::free(content);
      FailLoad(okb::kDamagedContainer);
      return;
    }
    FreeData();
    data_ = content;
    length_ = contentLength;
    capacity_ = contentLength;
  } else {
    // Data keeps the file bytes; Length counts content bytes from here on.
    length_ = contentLength;
    capacity_ = contentLength;
    pending_ = false;
    streaming_ = true;
  }
  position_ = 0;
  mode_ = savedMode_;
  errorCode_ = okb::kOk;
}

// ---------------------------------------------------------------------------
// Reading

void TOstrelKNBFile::PutByte(std::uint8_t b) {
  if (streaming_) {
    errorCode_ = okb::kWriteNotPermitted;
    return;
  }
  TRAMFile::PutByte(b);
}

int TOstrelKNBFile::GetByte() {
  if (pending_ && format_ != 0) {
    // The bytes held are the coded container, never text to deliver.
    errorCode_ = okb::kReadNotPermitted;
    return -1;
  }
  if (!streaming_) return TRAMFile::GetByte();
  if (mode_ != 1 && mode_ != 3) {
    errorCode_ = okb::kReadNotPermitted;
    return -1;
  }
  if (position_ >= length_) {
    errorCode_ = okb::kEndOfData;
    return -1;
  }
  if (Exhausted()) {
    errorCode_ = okb::kDamagedContainer;
    return -1;
  }
  if (!HoldFileBytes()) return -1;
  errorCode_ = okb::kOk;
  ++position_;
  return DecodeByte();
}

std::uint32_t TOstrelKNBFile::GetBytes(std::uint8_t* out, std::uint32_t count) {
  std::uint32_t delivered = 0;
  if (streaming_ && (mode_ == 1 || mode_ == 3) && position_ < length_ && HoldFileBytes()) {
    delivered = DecodeBytes(out, std::min(count, length_ - position_));
    position_ += delivered;
    if (delivered > 0) errorCode_ = okb::kOk;
  }
  // The byte that fails says why, as its own GetByte would; plain text goes
  // byte by byte.
  while (delivered < count) {
    const int b = TOstrelKNBFile::GetByte();
    if (b < 0) break;
    out[delivered++] = static_cast<std::uint8_t>(b);
  }
  return delivered;
}

bool TOstrelKNBFile::RestOfContentDecodes() {
  if (!streaming_) return true;
  std::uint32_t left = position_ < length_ ? length_ - position_ : 0;
  // With nothing left to decode, the file bytes given back stay so: a
  // loader asks this once it has read every content byte.
  if (left > 0 && !HoldFileBytes()) return false;
  const TReadMark mark = Mark();
  std::uint8_t scratch[4096];
  bool whole = true;
  while (whole && left > 0) {
    const std::uint32_t n = std::min<std::uint32_t>(left, sizeof scratch);
    whole = DecodeBytes(scratch, n) == n;
    left -= n;
  }
  // Stream bytes used up by the last content byte are missing too: the
  // editor's reading refuses that as well.
  whole = whole && !Exhausted();
  Return(mark);
  return whole;
}

void TOstrelKNBFile::Seek(std::int32_t offset, int origin) {
  aheadIndex_ = -1;
  if (!streaming_) {
    TRAMFile::Seek(offset, origin);
    return;
  }
  const auto delta = static_cast<std::uint32_t>(offset);
  std::uint32_t target;
  switch (origin) {
    case 0: target = delta; break;
    case 1: target = position_ + delta; break;
    case 2: target = length_ + delta - 1; break;
    default: errorCode_ = okb::kOk; return;
  }
  if (!HoldFileBytes()) return;
  if (!RestartContent()) {
    errorCode_ = okb::kDamagedContainer;
    return;
  }
  std::uint8_t skipped[4096];
  while (position_ < target) {
    const std::uint32_t n = GetBytes(skipped, std::min<std::uint32_t>(target - position_, sizeof skipped));
    if (n == 0) return;  // ErrorCode says why, as GetByte's
  }
  errorCode_ = okb::kOk;
}

// ---------------------------------------------------------------------------
// Saving

okb::TResult TOstrelKNBFile::Save(const char* name) {
  if (name) SetFileName(name);
  if (!HasFileName()) {
    errorCode_ = okb::kOk;
    return Result();
  }
  // Both the text and the coded bytes are read from Data.
  if (!HoldFileBytes()) return Result();
  // The writer shares CodeByte, ScramblerState and the bit fields with the
  // reader; a base open for consultation, or a load waiting for its
  // password, must find them as they were.
  const TReadMark mark = Mark();
  const std::uint32_t savedBuffer = bitBuffer_;
  const std::uint8_t savedCode = codeByte_;

  const std::uint8_t* content = data_;
  std::uint32_t count = length_;
  std::uint8_t* decoded = nullptr;
  std::int32_t code = okb::kOk;
  if (streaming_) {
    // Open for consultation the text is not in the buffer: decode it once
    // into a scratch buffer.
    decoded = length_ > 0 ? static_cast<std::uint8_t*>(std::malloc(length_)) : nullptr;
    if (length_ > 0 && !decoded) code = okb::kNoMemory;
    if (code == okb::kOk && !RestartContent()) code = okb::kDamagedContainer;
    if (code == okb::kOk && DecodeBytes(decoded, length_) != length_) code = okb::kDamagedContainer;
    content = decoded;
  }
  if (code == okb::kOk) {
    if (editPassword_.Empty()) {
      code = okb::WriteFileAtomically(fileName_, content, count);
    } else {
      WriteProtected(content, count);
      code = errorCode_;
    }
  }
  std::free(decoded);

  Return(mark);
  bitBuffer_ = savedBuffer;
  codeByte_ = savedCode;
  errorCode_ = code;
  return Result();
}

void TOstrelKNBFile::WriteProtected(const std::uint8_t* content, std::uint32_t count) {
  std::string editRecord;
  std::string readRecord;
  try {
    if (!knb::MakePasswordRecord(editPassword_.Value(), editRecord) ||
        (!readPassword_.Empty() && !knb::MakePasswordRecord(readPassword_.Value(), readRecord))) {
      errorCode_ = okb::kOpenFailed;  // no random bytes or no digest: nothing written
      return;
    }
  } catch (const std::bad_alloc&) {
    errorCode_ = okb::kNoMemory;
    return;
  }

  // The whole container is built in memory, so the checksum is computed
  // over exactly what is written, and then written in one atomic step.
  constexpr std::size_t kMaxHead = knb::kFillerCountOffset + 1 + 9 + 1 + 1;
  const std::uint64_t codedBytes =
      static_cast<std::uint64_t>(editRecord.size()) + readRecord.size() + 2 + 4 + count;
  const std::uint64_t capacity = kMaxHead + (codedBytes * 12 + 7) / 8 + 1 + knb::kChecksumSize;
  auto* out = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(capacity)));
  if (!out) {
    errorCode_ = okb::kNoMemory;
    return;
  }
  std::size_t used = 0;

  // Filler count, up to nine fillers, seed byte.
  std::uint8_t random[1 + 9 + 1];
  std::uint8_t marker = 0;
  bool haveRandom = true;
  do {
    haveRandom = knb::RandomBytes(&marker, 1);
  } while (haveRandom && marker >= 250);  // 250 = 25 * 10 keeps 0..9 equally likely
  if (!haveRandom || !knb::RandomBytes(random, sizeof random)) {
    std::free(out);
    errorCode_ = okb::kOpenFailed;
    return;
  }
  out[used++] = static_cast<std::uint8_t>(marker % (knb::kMaxMarker + 1));
  std::memcpy(out + used, knb::kHeaderText, knb::kHeaderSize);
  used += knb::kHeaderSize;
  const std::uint8_t fillerCount = random[0];
  out[used++] = fillerCount;
  const int fillers = fillerCount % 9 + 1;
  std::memcpy(out + used, random + 1, static_cast<std::size_t>(fillers));
  used += static_cast<std::size_t>(fillers);
  const std::uint8_t seed = random[10];
  out[used++] = seed;
  scramblerState_ = knb::StateFromSeed(seed);

  codeByte_ = knb::ChooseCodeByte(content, count);
  out[used++] = ScrambleByte(codeByte_);
  bitBuffer_ = 0;
  bitCount_ = 0;
  for (char c : editRecord) WriteCodedByte(static_cast<std::uint8_t>(c), out, used);
  WriteCodedByte(knb::kFieldEnd, out, used);
  for (char c : readRecord) WriteCodedByte(static_cast<std::uint8_t>(c), out, used);
  WriteCodedByte(knb::kFieldEnd, out, used);
  for (int shift = 24; shift >= 0; shift -= 8) {
    WriteCodedByte(static_cast<std::uint8_t>(count >> shift), out, used);
  }
  for (std::uint32_t i = 0; i < count; ++i) WriteCodedByte(content[i], out, used);
  if (bitCount_ > 0) {
    out[used++] = ScrambleByte(static_cast<std::uint8_t>(bitBuffer_ >> 24));
    bitBuffer_ = 0;
    bitCount_ = 0;
  }

  const std::uint32_t sum = knb::Checksum(out, used);
  for (int shift = 24; shift >= 0; shift -= 8) out[used++] = static_cast<std::uint8_t>(sum >> shift);

  errorCode_ = okb::WriteFileAtomically(fileName_, out, used);
  std::free(out);
}
