#include "OstrelKNBFile.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

#include "AtomicFile.h"
#include "LookAgain.h"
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

// ---------------------------------------------------------------------------
// Decoding ahead

namespace {

// Where the reader stands in the coded stream: StreamIndex, BitCount,
// ScramblerState and CurrentByte.
struct TStreamCursor {
  std::int32_t index = 0;
  std::int32_t bits = 0;
  std::int32_t state = 0;
  std::uint8_t current = 0;
  bool operator==(const TStreamCursor&) const = default;
};

// Less content than this is decoded on the caller's thread: handing it to
// the worker threads would cost more than it saves.
constexpr std::uint32_t kAheadMinimum = 64 * 1024;

class TCrew;

}  // namespace

// Worker threads that decode the content ahead of the reader, a block of
// the coded stream at a time, into a small ring of chunks. One thread
// descrambles each block (the scrambler's states form one chain through the
// stream); the next finds, from the plain bytes alone, where the codes of
// four segments of it begin (the code's states form a second chain, as
// long to follow as the first); two more decode the blocks, one in two, the
// four segments side by side. The descrambler reads the stream from the
// file's buffer (copying it on the reader's thread cost the reader a tenth
// of a load): every member that changes Data stops the workers first, and
// the bytes given back or taken back while they run lie behind the reader,
// which stays behind the descrambler. A chunk keeps its plain
// bytes, the states after them and the bit after its last byte, so the
// owner can bring the reader fields up to date after all of its bytes, or
// after some of them by decoding those again (seldom: the loader takes
// whole chunks), as if it had decoded them itself. Only bytes the table decoding
// delivers are decoded here (while a byte starts at least two stream bytes
// before the last); the owner decodes the rest as before.
class TDecodeAhead {
 public:
  static constexpr std::size_t kBlock = 8 * 1024;  // stream bytes per chunk
  // The bytes after a block that its last codes and the decoder's 8-byte
  // loads reach into.
  static constexpr std::size_t kOverlap = 32;
  static constexpr std::size_t kSegments = 4;
  static constexpr std::size_t kSegmentBytes = kBlock / kSegments;
  // Bytes take 4 bits at least, and a segment's last may start 11 bits
  // after its end.
  static constexpr std::size_t kStride = kSegmentBytes * 2 + 8;
  static constexpr std::size_t kChunks = 8;
  static constexpr std::size_t kDecoders = 2;  // kChunks is a multiple

  struct TChunk {
    std::int64_t base = 0;        // stream index of plain[0]
    std::uint64_t startBit = 0;   // of the first byte, counted from plain[0]
    std::size_t segments = 0;
    std::uint64_t starts[kSegments] = {};
    std::uint64_t ends[kSegments] = {};
    std::uint32_t count = 0;      // bytes decoded
    std::uint64_t endBit = 0;     // after the last of them
    bool last = false;            // no chunk after this one
    std::atomic<int> stage{0};    // 0 free, 1 descrambled, 2 bounded, 3 decoded
    std::uint8_t plain[kBlock + kOverlap];
    std::uint8_t states[kBlock + kOverlap];
    std::uint8_t bytes[kSegments * kStride];

    TStreamCursor CursorAt(std::uint64_t bit) const {
      const auto i = static_cast<std::size_t>(bit >> 3);
      return TStreamCursor{static_cast<std::int32_t>(base + static_cast<std::int64_t>(i)),
                           static_cast<std::int32_t>(bit & 7), states[i], plain[i]};
    }
  };

  TDecodeAhead(const std::uint8_t* stream, std::int32_t last, std::uint8_t codeByte,
               const TStreamCursor& start, std::uint32_t position, std::uint32_t length)
      : stream_(stream), last_(last), codeByte_(codeByte), start_(start), length_(length),
        content_(length - position) {
    okb::knb::MakeDecodeTable(codeByte, table_);
    totalBlocks_ = static_cast<std::size_t>(last - 2 - start.index) / kBlock + 1;
    heldStart = start;
    heldStartPosition = position;
    expected = start;
    expectedPosition = position;
  }
  TDecodeAhead(const TDecodeAhead&) = delete;
  TDecodeAhead& operator=(const TDecodeAhead&) = delete;
  ~TDecodeAhead() { Stop(); }

  static constexpr std::size_t kRoles = 2 + kDecoders;

  // Throws std::system_error when no crew can be started.
  void Start();

  void Stop();

  // One worker's part, on a thread of the crew; returns when it is done.
  void Work(std::size_t role) {
    if (role == 0) {
      Descramble();
    } else if (role == 1) {
      Bound();
    } else {
      Decode(role - 2);
    }
  }

  // The next chunk, waiting for the workers; null once there is none.
  const TChunk* Take() {
    const std::uint64_t k = taken_.load(std::memory_order_relaxed);
    const TChunk& chunk = chunks_[k % kChunks];
    for (int spun = 0;;) {
      const std::uint32_t seen = toOwner_.load(std::memory_order_acquire);
      if (chunk.stage.load(std::memory_order_acquire) == 3) return &chunk;
      if (k > lastChunk_.load(std::memory_order_acquire)) return nullptr;
      if (okb::LookAgain(spun)) continue;
      toOwner_.wait(seen, std::memory_order_acquire);
    }
  }

  // The chunk Take gave last is no longer read. A descrambler that went to
  // sleep on a full ring is woken for half the ring at once, not for each
  // chunk: each wake is a system call on the reader's thread.
  void Release() {
    const std::uint64_t k = taken_.load(std::memory_order_relaxed);
    chunks_[k % kChunks].stage.store(0, std::memory_order_release);
    taken_.store(k + 1, std::memory_order_release);
    if ((k + 1) % (kChunks / 2) == 0) Signal(toDescrambler_);
  }

  // The bit after the count bytes of chunk that start at bit, decoded again.
  std::uint64_t BitAfter(const TChunk& chunk, std::uint64_t bit, std::uint32_t count) const {
    std::uint8_t scratch[256];
    while (count > 0) {
      const std::uint32_t n = std::min<std::uint32_t>(count, sizeof scratch);
      bit = okb::knb::DecodeRun(chunk.plain, bit, table_, scratch, n);
      count -= n;
    }
    return bit;
  }

  bool StartedOn(const std::uint8_t* stream, std::int32_t last, std::uint8_t codeByte,
                 std::uint32_t length) const {
    return stream == stream_ && last == last_ && codeByte == codeByte_ && length == length_;
  }

  // The owner's side: the chunk being handed out, how many of its bytes went
  // and the bit after them; where that chunk starts, and where the reader
  // fields were left.
  const TChunk* held = nullptr;
  bool exhausted = false;  // no chunk after the last one held
  std::uint32_t heldOffset = 0;
  std::uint64_t heldBit = 0;
  TStreamCursor heldStart;
  std::uint32_t heldStartPosition = 0;
  TStreamCursor expected;
  std::uint32_t expectedPosition = 0;

 private:
  // Each thread waits on an event of its own, which is bumped by every
  // change it may wait for, so that nobody wakes for another's news.
  static void Signal(std::atomic<std::uint32_t>& event) {
    event.fetch_add(1, std::memory_order_release);
    event.notify_one();
  }

  template <typename Ready>
  bool WaitFor(std::atomic<std::uint32_t>& event, Ready ready) {
    for (int spun = 0;;) {
      const std::uint32_t seen = event.load(std::memory_order_acquire);
      if (stop_.load(std::memory_order_acquire)) return false;
      if (ready()) return true;
      if (okb::LookAgain(spun)) continue;
      event.wait(seen, std::memory_order_acquire);
    }
  }

  void Descramble() {
    std::uint8_t plain0 = start_.current;
    std::uint8_t state0 = static_cast<std::uint8_t>(start_.state);
    for (std::uint64_t k = 0; k < totalBlocks_; ++k) {
      bool none = false;
      if (!WaitFor(toDescrambler_, [&] {
            none = k > lastChunk_.load(std::memory_order_acquire);
            return none || k - taken_.load(std::memory_order_acquire) < kChunks;
          })) {
        return;
      }
      if (none) return;
      TChunk& chunk = chunks_[k % kChunks];
      chunk.plain[0] = plain0;
      chunk.states[0] = state0;
      // The stream bytes after the one at start_.index + k * kBlock; past
      // the end, zeros.
      const std::int64_t from = std::int64_t{start_.index} + static_cast<std::int64_t>(k * kBlock) + 1;
      const std::uint8_t* block = stream_ + from;
      if (from + static_cast<std::int64_t>(kBlock + kOverlap) > std::int64_t{last_} + 1) {
        std::size_t count = 0;
        if (from <= last_) count = static_cast<std::size_t>(std::int64_t{last_} + 1 - from);
        if (count > 0) std::memcpy(tail_, stream_ + from, count);
        std::memset(tail_ + count, 0, sizeof tail_ - count);
        block = tail_;
      }
      okb::knb::DescrambleRun(block, kBlock + kOverlap - 1, state0, chunk.plain + 1, chunk.states + 1);
      chunk.stage.store(1, std::memory_order_release);
      Signal(toBounder_);
      plain0 = chunk.plain[kBlock];
      state0 = chunk.states[kBlock];
    }
  }

  void Bound() {
    std::int64_t base = start_.index;
    std::uint64_t startBit = static_cast<std::uint64_t>(start_.bits);
    // Every byte takes at most 12 bits: a lower bound of the bytes so far.
    std::uint64_t atLeast = 0;
    for (std::uint64_t k = 0;; ++k) {
      TChunk& chunk = chunks_[k % kChunks];
      if (!WaitFor(toBounder_, [&] { return chunk.stage.load(std::memory_order_acquire) == 1; })) return;
      // Bytes start inside the block, and at most two stream bytes before
      // the last.
      const std::int64_t lastStart = (std::int64_t{last_} - 2 - base) * 8 + 7;
      const std::uint64_t limit =
          static_cast<std::uint64_t>(std::clamp<std::int64_t>(lastStart + 1, 0, std::int64_t{kBlock} * 8));
      chunk.base = base;
      chunk.startBit = startBit;
      chunk.segments = 0;
      bool last = limit < std::uint64_t{kBlock} * 8;
      std::uint64_t nextStart = 0;
      if (startBit < limit) {
        // The code states at the segments' first stream bytes and at the
        // next block's first, from a byte start known at startBit.
        const std::size_t first = static_cast<std::size_t>((startBit + 7) >> 3);
        const int state = okb::knb::CodeStateAt(chunk.plain, startBit, 0, std::uint64_t{first} * 8);
        std::size_t at[kSegments];
        int states[kSegments];
        for (std::size_t j = 1; j < kSegments; ++j) at[j - 1] = j * kSegmentBytes;
        at[kSegments - 1] = kBlock;
        okb::knb::CodeStatesAt(chunk.plain, first, state, at, kSegments, states);
        chunk.starts[0] = startBit;
        std::size_t segments = 1;
        for (std::size_t j = 1; j < kSegments && std::uint64_t{at[j - 1]} * 8 < limit; ++j) {
          chunk.starts[j] = okb::knb::NextByteStart(chunk.plain, std::uint64_t{at[j - 1]} * 8, states[j - 1]);
          chunk.ends[j - 1] = std::uint64_t{at[j - 1]} * 8;
          ++segments;
        }
        chunk.ends[segments - 1] = limit;
        chunk.segments = segments;
        nextStart = okb::knb::NextByteStart(chunk.plain, std::uint64_t{kBlock} * 8, states[kSegments - 1]);
        atLeast += (limit - startBit) / 12;
      } else {
        last = true;
      }
      if (atLeast >= content_) last = true;
      chunk.last = last;
      if (last) lastChunk_.store(k, std::memory_order_release);
      chunk.stage.store(2, std::memory_order_release);
      if (last) {
        Signal(toDescrambler_);
        for (auto& event : toDecoder_) Signal(event);
        Signal(toOwner_);
        return;
      }
      Signal(toDecoder_[k % kDecoders]);
      base += kBlock;
      startBit = nextStart - std::uint64_t{kBlock} * 8;
    }
  }

  void Decode(std::size_t decoder) {
    for (std::uint64_t k = decoder;; k += kDecoders) {
      TChunk& chunk = chunks_[k % kChunks];
      bool none = false;
      if (!WaitFor(toDecoder_[decoder], [&] {
            if (chunk.stage.load(std::memory_order_acquire) == 2) return true;
            none = k > lastChunk_.load(std::memory_order_acquire);
            return none;
          })) {
        return;
      }
      if (none) return;
      std::uint64_t starts[kSegments];
      std::size_t counts[kSegments];
      std::copy(chunk.starts, chunk.starts + kSegments, starts);
      okb::knb::DecodeSegmentBytes(chunk.plain, chunk.segments, starts, chunk.ends, table_, chunk.bytes,
                                   kStride, counts);
      std::size_t count = chunk.segments > 0 ? counts[0] : 0;
      for (std::size_t j = 1; j < chunk.segments; ++j) {
        std::memmove(chunk.bytes + count, chunk.bytes + j * kStride, counts[j]);
        count += counts[j];
      }
      chunk.count = static_cast<std::uint32_t>(count);
      // Each segment's last byte ends where the next segment's first starts.
      chunk.endBit = chunk.segments > 0 ? starts[chunk.segments - 1] : chunk.startBit;
      chunk.stage.store(3, std::memory_order_release);
      Signal(toOwner_);
    }
  }

  // Set before the workers start, then only read.
  const std::uint8_t* const stream_;
  const std::int32_t last_;
  const std::uint8_t codeByte_;
  const TStreamCursor start_;
  const std::uint32_t length_;
  const std::uint32_t content_;
  okb::knb::TDecodeTable table_;
  std::size_t totalBlocks_ = 0;

  std::uint8_t tail_[kBlock + kOverlap];  // the descrambler's, for the last blocks

  // Handed over through the counters and stages.
  TChunk chunks_[kChunks];
  std::atomic<std::uint64_t> taken_{0};  // chunks done with (owner)
  std::atomic<std::uint64_t> lastChunk_{UINT64_MAX};  // the last chunk, once known
  std::atomic<bool> stop_{false};
  std::atomic<std::uint32_t> toDescrambler_{0};
  std::atomic<std::uint32_t> toBounder_{0};
  std::atomic<std::uint32_t> toDecoder_[kDecoders] = {};
  std::atomic<std::uint32_t> toOwner_{0};
  TCrew* crew_ = nullptr;
};

namespace {

// The threads of one decoding, kept for the next once it is done: starting
// them and joining them cost a small base's load about a fifth of its time.
// They sleep between decodings.
class TCrew {
 public:
  static constexpr std::size_t kRoles = TDecodeAhead::kRoles;

  // Throws std::system_error when a thread cannot be started.
  TCrew() {
    std::size_t started = 0;
    try {
      for (; started < kRoles; ++started) threads_[started] = std::thread([this, started] { Loop(started); });
    } catch (const std::system_error&) {
      quit_.store(true, std::memory_order_release);
      jobs_.fetch_add(1, std::memory_order_release);
      jobs_.notify_all();
      for (std::size_t i = 0; i < started; ++i) threads_[i].join();
      throw;
    }
  }
  TCrew(const TCrew&) = delete;
  TCrew& operator=(const TCrew&) = delete;

  // Each thread works its role of job until the role is done.
  void Begin(TDecodeAhead* job) {
    job_ = job;
    done_.store(0, std::memory_order_relaxed);
    jobs_.fetch_add(1, std::memory_order_release);
    jobs_.notify_all();
  }

  // Waits until every role of the job begun last is done.
  void End() {
    for (;;) {
      const std::uint32_t done = done_.load(std::memory_order_acquire);
      if (done == kRoles) return;
      done_.wait(done, std::memory_order_acquire);
    }
  }

 private:
  void Loop(std::size_t role) {
    std::uint32_t worked = 0;
    for (;;) {
      jobs_.wait(worked, std::memory_order_acquire);
      if (quit_.load(std::memory_order_acquire)) return;
      worked = jobs_.load(std::memory_order_acquire);
      job_->Work(role);
      if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == kRoles) done_.notify_one();
    }
  }

  TDecodeAhead* job_ = nullptr;
  std::atomic<std::uint32_t> jobs_{0};  // decodings begun
  std::atomic<std::uint32_t> done_{0};  // roles done in the last one
  std::atomic<bool> quit_{false};       // a thread could not be started
  std::thread threads_[kRoles];
};

// The idle crews. Never destroyed, as their threads never end; a child
// process made by fork has none of its parent's threads, and starts afresh.
struct TCrews {
  std::mutex mutex;
  std::vector<TCrew*> idle;
  pid_t process = ::getpid();
};

TCrews& Crews() {
  static TCrews* const crews = new TCrews;
  return *crews;
}

TCrew* TakeCrew() {
  TCrews& crews = Crews();
  {
    std::lock_guard<std::mutex> lock(crews.mutex);
    if (crews.process != ::getpid()) {
      crews.idle.clear();
      crews.process = ::getpid();
    }
    if (!crews.idle.empty()) {
      TCrew* crew = crews.idle.back();
      crews.idle.pop_back();
      return crew;
    }
  }
  return new TCrew;
}

void GiveCrew(TCrew* crew) noexcept {
  TCrews& crews = Crews();
  std::lock_guard<std::mutex> lock(crews.mutex);
  try {
    crews.idle.push_back(crew);
  } catch (const std::bad_alloc&) {
    // Without room to note it the crew stays asleep, unused.
  }
}

}  // namespace

void TDecodeAhead::Start() {
  crew_ = TakeCrew();
  crew_->Begin(this);
}

void TDecodeAhead::Stop() {
  stop_.store(true, std::memory_order_release);
  Signal(toDescrambler_);
  Signal(toBounder_);
  for (auto& event : toDecoder_) Signal(event);
  if (crew_ == nullptr) return;
  crew_->End();
  GiveCrew(crew_);
  crew_ = nullptr;
}

TOstrelKNBFile::TOstrelKNBFile() = default;

TOstrelKNBFile::~TOstrelKNBFile() {
  StopAhead();
  if (Mode == 2) Save(nullptr);
  Mode = 0;
}

void TOstrelKNBFile::DataReplaced() {
  StopAhead();
  pending_ = false;
  streaming_ = false;
  StreamStart = nullptr;
  fileSize_ = 0;
}

// ---------------------------------------------------------------------------
// Scrambler and prefix code

std::uint8_t TOstrelKNBFile::ScrambleByte(std::uint8_t plain) {
  const std::uint8_t scrambled = knb::Scramble(ScramblerState, plain);
  ScramblerState = knb::NextState(ScramblerState, plain);
  return scrambled;
}

std::uint8_t TOstrelKNBFile::DescrambleByte(std::uint8_t scrambled) {
  const std::uint8_t plain = knb::Descramble(ScramblerState, scrambled);
  ScramblerState = knb::NextState(ScramblerState, plain);
  return plain;
}

void TOstrelKNBFile::EncodeByte(std::uint8_t b) {
  std::uint32_t bits = 0;
  int length = 0;
  knb::EncodeBits(CodeByte, b, bits, length);
  // Pending bits sit at the top of BitBuffer, the oldest highest.
  BitBuffer |= bits << (32 - BitCount - length);
  BitCount += length;
}

void TOstrelKNBFile::WriteCodedByte(std::uint8_t b, std::uint8_t* out, std::size_t& used) {
  EncodeByte(b);
  while (BitCount >= 8) {
    out[used++] = ScrambleByte(static_cast<std::uint8_t>(BitBuffer >> 24));
    BitBuffer <<= 8;
    BitCount -= 8;
  }
}

int TOstrelKNBFile::NextBit() {
  const int bit = (CurrentByte >> (7 - BitCount)) & 1;
  if (++BitCount > 7) {
    BitCount = 0;
    if (StreamIndex < StreamLast) {
      ++StreamIndex;
      CurrentByte = DescrambleByte(StreamStart[StreamIndex]);
    } else {
      // Exhausted: CurrentByte stays, so later bits never come from outside
      // the file.
      StreamIndex = StreamLast + 1;
    }
  }
  return bit;
}

std::uint8_t TOstrelKNBFile::DecodeByte() {
  // One lookup over the next 12 code bits, taken from the current byte and
  // the two after it. Those two are descrambled ahead with the states the
  // bit-by-bit reader would give them, and the reader's fields end exactly
  // where that reader leaves them; near the end of the stream, where it
  // runs out, that reader itself decodes.
  if (bitwiseDecoding_ || StreamIndex < 0 || StreamIndex + 2 > StreamLast ||
      static_cast<std::uint32_t>(BitCount) > 7 || static_cast<std::uint32_t>(ScramblerState) > 15) {
    return DecodeByteBitwise();
  }
  if (!slotValuesValid_ || slotCode_ != CodeByte) {
    knb::SlotValues(CodeByte, slotValues_);
    slotCode_ = CodeByte;
    slotValuesValid_ = true;
  }
  const std::uint8_t next1 = knb::kDescrambled[ScramblerState][StreamStart[StreamIndex + 1]];
  const int state1 = (ScramblerState + knb::kStateStep[next1]) & 15;
  const std::uint8_t next2 = knb::kDescrambled[state1][StreamStart[StreamIndex + 2]];
  const int state2 = (state1 + knb::kStateStep[next2]) & 15;
  const std::uint32_t window =
      (std::uint32_t{CurrentByte} << 16) | (std::uint32_t{next1} << 8) | next2;
  const knb::TSymbolRun run = knb::kSymbolRuns[(window >> (12 - BitCount)) & 0xFFFu];
  const int end = BitCount + run.length;
  if (end >= 16) {
    StreamIndex += 2;
    CurrentByte = next2;
    ScramblerState = state2;
  } else if (end >= 8) {
    StreamIndex += 1;
    CurrentByte = next1;
    ScramblerState = state1;
  }
  BitCount = end & 7;
  return slotValues_[run.slots];
}

std::uint8_t TOstrelKNBFile::DecodeByteBitwise() {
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
    value |= ((CodeByte >> (2 * slot)) & 3u) << (2 * position);
  }
  return static_cast<std::uint8_t>(value);
}

// ---------------------------------------------------------------------------
// Reader

std::uint64_t TOstrelKNBFile::BitsLeft() const {
  if (Exhausted()) return 0;
  return static_cast<std::uint64_t>(StreamLast - StreamIndex + 1) * 8 -
         static_cast<std::uint64_t>(BitCount);
}

bool TOstrelKNBFile::HoldFileBytes() {
  if (!GivenBack()) return true;
  if (TakeBack()) return true;
  Format = 3;  // the buffer is empty now, as after a failed load
  return false;
}

bool TOstrelKNBFile::HoldStream() {
  if (!GivenBack()) return true;
  // The reader goes on from the byte after StreamIndex; the one it stands on
  // is kept too.
  if (StreamStart != nullptr && StreamIndex >= 0 &&
      GivenBackBytes() <= static_cast<std::uint64_t>(StreamStart - Data) + static_cast<std::uint64_t>(StreamIndex)) {
    return true;
  }
  return HoldFileBytes();
}

void TOstrelKNBFile::GiveBackCodedBefore(const TReadMark& mark) {
  if (!streaming_ || pending_ || StreamStart == nullptr || mark.streamIndex <= 0) return;
  const std::int64_t index = std::min<std::int64_t>(mark.streamIndex, std::int64_t{StreamLast} + 1);
  const std::uint64_t offset = static_cast<std::uint64_t>(StreamStart - Data) + static_cast<std::uint64_t>(index);
  GiveBackBefore(static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, fileSize_)));
}

void TOstrelKNBFile::GiveBackCoded() {
  if (!streaming_ || pending_) return;
  GiveBackBefore(fileSize_);
}

void TOstrelKNBFile::ResetReader() {
  StreamIndex = 0;
  BitCount = 0;
  ScramblerState = StreamStartState;
  CurrentByte = DescrambleByte(StreamStart[0]);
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

bool TOstrelKNBFile::RestartContent(std::uint32_t* contentLength) {
  ResetReader();
  Position = 0;
  std::size_t count = 0;
  if (!ReadField(nullptr, 0, count) || !ReadField(nullptr, 0, count)) return false;
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    length = (length << 8) | DecodeByte();
    if (Exhausted()) return false;
  }
  if (contentLength) *contentLength = length;
  return true;
}

// ---------------------------------------------------------------------------
// Loading

std::uint8_t TOstrelKNBFile::DetectFormat() {
  ErrorCode = okb::kOk;
  ScanCursor = 0;
  const std::uint32_t size = fileSize_;
  if (size == 0) {
    ErrorCode = okb::kNotAKnowledgeBase;
    return 3;
  }
  const std::uint8_t first = Data[ScanCursor++];
  if (first == 13 || first >= 32) return 0;
  if (first > knb::kMaxMarker) {
    ErrorCode = okb::kNotAKnowledgeBase;
    return 3;
  }
  if (size < knb::kHeaderOffset + knb::kHeaderSize ||
      std::memcmp(Data + knb::kHeaderOffset, knb::kHeaderText, knb::kHeaderSize) != 0) {
    ErrorCode = okb::kNotAKnowledgeBase;
    return 3;
  }
  ScanCursor = knb::kFillerCountOffset;

  auto damaged = [this]() -> std::uint8_t {
    ErrorCode = okb::kDamagedContainer;
    return 3;
  };
  // The reader's indices are signed 32-bit; no real base comes near this.
  if (size < knb::kFillerCountOffset + knb::kChecksumSize || size > INT32_MAX) return damaged();
  const std::uint32_t body = size - static_cast<std::uint32_t>(knb::kChecksumSize);
  const std::uint32_t stored = (std::uint32_t{Data[body]} << 24) | (std::uint32_t{Data[body + 1]} << 16) |
                               (std::uint32_t{Data[body + 2]} << 8) | Data[body + 3];
  if (knb::Checksum(Data, body) != stored) return damaged();

  // From here the head may run into the checksum bytes of a short file; only
  // the end of the file bounds it.
  const std::uint8_t fillers = Data[ScanCursor++];
  ScanCursor += fillers % 9 + 1;
  if (ScanCursor >= size) return damaged();
  ScramblerState = knb::StateFromSeed(Data[ScanCursor++]);
  if (ScanCursor >= size) return damaged();
  CodeByte = DescrambleByte(Data[ScanCursor++]);
  if (ScanCursor >= size) return damaged();

  StreamStart = Data + ScanCursor;
  StreamLast = static_cast<std::int32_t>(size - ScanCursor - 1);
  StreamStartState = ScramblerState;
  StreamIndex = 0;
  BitCount = 0;
  CurrentByte = DescrambleByte(StreamStart[0]);

  std::size_t editLength = 0;
  std::size_t readLength = 0;
  if (!ReadField(nullptr, 0, editLength) || !ReadField(nullptr, 0, readLength)) return damaged();
  if (editLength == 0) return damaged();
  return readLength > 0 ? 1 : 2;
}

std::int32_t TOstrelKNBFile::CheckPasswords() {
  // Any purpose but editing is treated as consultation, so that a purpose
  // left unset never skips the read password.
  const bool editing = Purpose == 2;
  if (!editing && Format == 1 && ReadPassword.Empty()) return okb::kReadPasswordNeeded;
  if (editing && EditPassword.Empty()) return okb::kEditPasswordNeeded;

  std::uint8_t field[knb::kRecordSize];
  std::size_t count = 0;
  if (!ReadField(field, sizeof field, count)) return okb::kDamagedContainer;
  // Only editing asks for the edit password; a consultation does not start
  // the digest library for it.
  const bool editMatches = editing && knb::PasswordMatches(field, count, EditPassword.Value());
  if (!ReadField(field, sizeof field, count)) return okb::kDamagedContainer;
  if (editing) return editMatches ? okb::kOk : okb::kWrongPassword;
  if (count == 0) return ReadPassword.Empty() ? okb::kOk : okb::kWrongPassword;
  return knb::PasswordMatches(field, count, ReadPassword.Value()) ? okb::kOk : okb::kWrongPassword;
}

void TOstrelKNBFile::FailLoad(std::int32_t code) {
  FreeData();
  Position = 0;
  Format = 3;
  ErrorCode = code;
}

void TOstrelKNBFile::Load(const char* name) {
  StopAhead();
  if (!name) {
    ContinueLoad();
    return;
  }
  if (Mode != 1 && Mode != 3) {
    ErrorCode = okb::kReadNotPermitted;
    return;
  }
  FreeData();
  Position = 0;
  SavedMode = Mode;
  ReadPassword.Clear();
  EditPassword.Clear();
  TRAMFile::Load(name);
  Mode = 0;
  if (ErrorCode != okb::kOk) {
    Format = 3;
    return;
  }
  fileSize_ = Length;
  Format = DetectFormat();
  if (ErrorCode != okb::kOk) {
    FailLoad(ErrorCode);
    return;
  }
  pending_ = true;
  ContinueLoad();
}

void TOstrelKNBFile::ContinueLoad() {
  if (pending_ && Mode != 0) {
    // An owner that set the reading mode again before retrying the
    // password still means the retry, not a rewind over the raw file bytes.
    if (Mode == 1 || Mode == 3) SavedMode = Mode;
    Mode = 0;
  }
  if (Mode != 0) {
    // Nothing pending. A rewind, as a plain in-memory file does.
    if (Mode == 1 || Mode == 3) {
      if (streaming_) {
        if (!HoldFileBytes()) return;
        Seek(0, 0);
      } else {
        Position = 0;
      }
    }
    ErrorCode = okb::kOk;
    return;
  }
  if (!pending_) {
    // Nothing loaded, or the last load failed: reading stays refused.
    ErrorCode = okb::kReadNotPermitted;
    return;
  }
  if (Format == 0) {
    pending_ = false;
    Position = 0;
    Mode = SavedMode;
    ErrorCode = okb::kOk;
    return;
  }

  if (!HoldFileBytes()) {
    FailLoad(okb::kShortRead);
    return;
  }
  ResetReader();
  const std::int32_t verdict = CheckPasswords();
  if (verdict == okb::kEditPasswordNeeded || verdict == okb::kReadPasswordNeeded ||
      verdict == okb::kWrongPassword) {
    ErrorCode = verdict;  // the file bytes stay for another try
    return;
  }
  if (verdict != okb::kOk) {
    FailLoad(verdict);
    return;
  }
  std::uint32_t contentLength = 0;
  for (int i = 0; i < 4; ++i) {
    contentLength = (contentLength << 8) | DecodeByte();
    if (Exhausted()) {
      FailLoad(okb::kDamagedContainer);
      return;
    }
  }
  // Every content byte takes at least four code bits; a length beyond that
  // cannot be right, and is refused before a buffer of that size is sought.
  if (contentLength > BitsLeft() / 4) {
    FailLoad(okb::kDamagedContainer);
    return;
  }

  if (Purpose == 2) {
    std::uint8_t* content = nullptr;
    if (contentLength > 0) {
      content = static_cast<std::uint8_t*>(std::malloc(contentLength));
      if (!content) {
        FailLoad(okb::kNoMemory);
        return;
      }
    }
    for (std::uint32_t i = 0; i < contentLength; ++i) {
      content[i] = DecodeByte();
      if (Exhausted()) {
        std::free(content);
        FailLoad(okb::kDamagedContainer);
        return;
      }
    }
    FreeData();
    Data = content;
    Length = contentLength;
    Capacity = contentLength;
  } else {
    // Data keeps the file bytes; Length counts content bytes from here on.
    Length = contentLength;
    Capacity = contentLength;
    pending_ = false;
    streaming_ = true;
  }
  Position = 0;
  Mode = SavedMode;
  ErrorCode = okb::kOk;
}

// ---------------------------------------------------------------------------
// Reading

void TOstrelKNBFile::PutByte(std::uint8_t b) {
  StopAhead();
  if (streaming_) {
    ErrorCode = okb::kWriteNotPermitted;
    return;
  }
  TRAMFile::PutByte(b);
}

int TOstrelKNBFile::GetByte() {
  StopAhead();
  if (pending_ && Format != 0) {
    // The bytes held are the coded container, never text to deliver.
    ErrorCode = okb::kReadNotPermitted;
    return -1;
  }
  if (!streaming_) return TRAMFile::GetByte();
  if (Mode != 1 && Mode != 3) {
    ErrorCode = okb::kReadNotPermitted;
    return -1;
  }
  if (Position >= Length) {
    ErrorCode = okb::kEndOfData;
    return -1;
  }
  if (Exhausted()) {
    ErrorCode = okb::kDamagedContainer;
    return -1;
  }
  if (!HoldStream()) return -1;
  ErrorCode = okb::kOk;
  ++Position;
  return DecodeByte();
}

bool TOstrelKNBFile::StartAhead() {
  if (!streaming_ || pending_ || (Mode != 1 && Mode != 3) || bitwiseDecoding_ || StreamIndex < 0 ||
      StreamIndex + 2 > StreamLast || static_cast<std::uint32_t>(BitCount) > 7 ||
      static_cast<std::uint32_t>(ScramblerState) > 15 || Position >= Length ||
      Length - Position < kAheadMinimum) {
    return false;
  }
  try {
    ahead_ = std::make_unique<TDecodeAhead>(
        StreamStart, StreamLast, CodeByte, TStreamCursor{StreamIndex, BitCount, ScramblerState, CurrentByte},
        Position, Length);
    ahead_->Start();
  } catch (const std::bad_alloc&) {
    ahead_.reset();
    return false;
  } catch (const std::system_error&) {
    ahead_.reset();
    return false;
  }
  return true;
}

void TOstrelKNBFile::StopAhead() { ahead_.reset(); }

bool TOstrelKNBFile::AheadInStep() {
  TDecodeAhead& ahead = *ahead_;
  if (!streaming_ || pending_ || (Mode != 1 && Mode != 3) || bitwiseDecoding_ ||
      !ahead.StartedOn(StreamStart, StreamLast, CodeByte, Length)) {
    return false;
  }
  const TStreamCursor here{StreamIndex, BitCount, ScramblerState, CurrentByte};
  if (here == ahead.expected && Position == ahead.expectedPosition) return true;
  if (here == ahead.heldStart && Position == ahead.heldStartPosition) {
    ahead.heldOffset = 0;
    if (ahead.held) ahead.heldBit = ahead.held->startBit;
    ahead.expected = here;
    ahead.expectedPosition = Position;
    return true;
  }
  return false;
}

std::uint32_t TOstrelKNBFile::NextSpanAhead(const std::uint8_t*& at, std::uint32_t count) {
  TDecodeAhead& ahead = *ahead_;
  // Never past the content, though a chunk may decode a little further.
  const std::uint32_t room = Length - ahead.expectedPosition;
  if (count == 0 || room == 0) return 0;
  for (;;) {
    const TDecodeAhead::TChunk* chunk = ahead.held;
    if (chunk && ahead.heldOffset < chunk->count) {
      const std::uint32_t n = std::min({count, chunk->count - ahead.heldOffset, room});
      at = chunk->bytes + ahead.heldOffset;
      // Only the bytes handed out now are decoded again: a caller taking a
      // chunk in small pieces pays for each byte once.
      ahead.heldBit = ahead.heldOffset + n == chunk->count ? chunk->endBit : ahead.BitAfter(*chunk, ahead.heldBit, n);
      ahead.heldOffset += n;
      ahead.expectedPosition += n;
      return n;
    }
    if (chunk) {
      // The next chunk starts where this one ends; the cursor is taken
      // before the chunk may be reused.
      ahead.heldStart = chunk->CursorAt(ahead.heldBit);
      ahead.heldStartPosition += chunk->count;
      ahead.held = nullptr;
      ahead.Release();
    }
    ahead.held = ahead.Take();
    ahead.heldOffset = 0;
    if (!ahead.held) {
      ahead.exhausted = true;
      return 0;
    }
    ahead.heldBit = ahead.held->startBit;
  }
}

void TOstrelKNBFile::FinishAhead(std::uint32_t delivered, bool inPlace) {
  TDecodeAhead& ahead = *ahead_;
  const TStreamCursor here = ahead.held ? ahead.held->CursorAt(ahead.heldBit) : ahead.heldStart;
  StreamIndex = here.index;
  BitCount = here.bits;
  ScramblerState = here.state;
  CurrentByte = here.current;
  Position = ahead.expectedPosition;
  if (delivered > 0) ErrorCode = okb::kOk;
  ahead.expected = here;
  // The workers are done and every chunk handed out, or the content is and
  // no caller still reads a chunk in place: the threads and the ring go.
  if (ahead.exhausted || (Position == Length && !inPlace)) StopAhead();
}

std::uint32_t TOstrelKNBFile::GetBytesAhead(std::uint8_t* out, std::uint32_t count) {
  std::uint32_t delivered = 0;
  const std::uint8_t* at = nullptr;
  while (delivered < count) {
    const std::uint32_t n = NextSpanAhead(at, count - delivered);
    if (n == 0) break;
    std::memcpy(out + delivered, at, n);
    delivered += n;
  }
  FinishAhead(delivered, false);
  return delivered;
}

std::uint32_t TOstrelKNBFile::GetBytes(std::uint8_t* out, std::uint32_t count) {
  std::uint32_t delivered = 0;
  if (streaming_ && !HoldStream()) return 0;
  if (ahead_ && !AheadInStep()) StopAhead();
  if (!ahead_ && count > 0) StartAhead();
  if (ahead_) delivered = GetBytesAhead(out, count);
  return delivered + GetBytesDirect(out + delivered, count - delivered);
}

std::uint32_t TOstrelKNBFile::GetBytesInPlace(const std::uint8_t*& at, std::uint32_t count) {
  if (streaming_ && !HoldStream()) return 0;
  if (ahead_ && !AheadInStep()) StopAhead();
  if (!ahead_ && count > 0) StartAhead();
  if (ahead_) {
    const std::uint32_t n = NextSpanAhead(at, count);
    FinishAhead(n, true);
    if (n > 0) return n;
    // The worker has nothing more, and the span handed out last is no
    // longer read: the threads and the ring go now, not at the next call
    // that stops them.
    StopAhead();
  }
  if (!inPlace_) {
    inPlace_.reset(new (std::nothrow) std::uint8_t[kInPlaceBatch]);
    if (!inPlace_) {
      // No room for a batch: one byte at a time, as GetByte gives them.
      inPlaceByte_ = 0;
      at = &inPlaceByte_;
      return GetBytesDirect(&inPlaceByte_, count > 0 ? 1 : 0);
    }
  }
  at = inPlace_.get();
  return GetBytesDirect(inPlace_.get(), std::min(count, kInPlaceBatch));
}

std::uint32_t TOstrelKNBFile::GetBytesDirect(std::uint8_t* out, std::uint32_t count) {
  std::uint32_t delivered = 0;
  // The table decoding of DecodeByte with the reader's fields in locals and
  // each stream byte descrambled once; it stops where DecodeByte would hand
  // over to the bit-by-bit reader, and the calls below go on from there.
  if (streaming_ && !pending_ && (Mode == 1 || Mode == 3) && !bitwiseDecoding_ && StreamIndex >= 0 &&
      StreamIndex + 2 <= StreamLast && static_cast<std::uint32_t>(BitCount) <= 7 &&
      static_cast<std::uint32_t>(ScramblerState) <= 15) {
    if (!slotValuesValid_ || slotCode_ != CodeByte) {
      knb::SlotValues(CodeByte, slotValues_);
      slotCode_ = CodeByte;
      slotValuesValid_ = true;
    }
    const std::uint8_t* stream = StreamStart;
    const std::int32_t last = StreamLast;
    std::int32_t index = StreamIndex;
    int bits = BitCount;
    int state = ScramblerState;
    std::uint8_t current = CurrentByte;
    std::uint32_t position = Position;
    // The two bytes after the current one and the states after each.
    std::uint8_t next1 = knb::kDescrambled[state][stream[index + 1]];
    int state1 = knb::kStateAfter[state][stream[index + 1]];
    std::uint8_t next2 = knb::kDescrambled[state1][stream[index + 2]];
    int state2 = knb::kStateAfter[state1][stream[index + 2]];
    auto advance = [&]() {
      current = next1;
      state = state1;
      ++index;
      next1 = next2;
      state1 = state2;
      if (index + 2 <= last) {
        next2 = knb::kDescrambled[state1][stream[index + 2]];
        state2 = knb::kStateAfter[state1][stream[index + 2]];
      }
    };
    while (delivered < count && position < Length && index + 2 <= last) {
      const std::uint32_t window =
          (std::uint32_t{current} << 16) | (std::uint32_t{next1} << 8) | next2;
      const knb::TSymbolRun run = knb::kSymbolRuns[(window >> (12 - bits)) & 0xFFFu];
      const int end = bits + run.length;
      out[delivered++] = slotValues_[run.slots];
      ++position;
      bits = end & 7;
      if (end >= 8) advance();
      if (end >= 16) advance();
    }
    StreamIndex = index;
    BitCount = bits;
    ScramblerState = state;
    CurrentByte = current;
    Position = position;
    if (delivered > 0) ErrorCode = okb::kOk;
  }
  while (delivered < count) {
    const int b = TOstrelKNBFile::GetByte();
    if (b < 0) break;
    out[delivered++] = static_cast<std::uint8_t>(b);
  }
  return delivered;
}

void TOstrelKNBFile::Seek(std::int32_t offset, int origin) {
  StopAhead();
  if (!streaming_) {
    TRAMFile::Seek(offset, origin);
    return;
  }
  const auto delta = static_cast<std::uint32_t>(offset);
  std::uint32_t target;
  switch (origin) {
    case 0: target = delta; break;
    case 1: target = Position + delta; break;
    case 2: target = Length + delta - 1; break;
    default: ErrorCode = okb::kOk; return;
  }
  if (!HoldFileBytes()) return;
  if (!RestartContent()) {
    ErrorCode = okb::kDamagedContainer;
    return;
  }
  while (Position != target) {
    GetByte();
    if (ErrorCode != okb::kOk) return;
  }
  ErrorCode = okb::kOk;
}

// ---------------------------------------------------------------------------
// Saving

void TOstrelKNBFile::Save(const char* name) {
  StopAhead();
  if (name) SetFileName(name);
  if (!HasFileName()) {
    ErrorCode = okb::kOk;
    return;
  }
  // Both the text and the coded bytes are read from Data.
  if (!HoldFileBytes()) return;
  // The writer shares CodeByte, ScramblerState and the bit fields with the
  // reader; a base open for consultation, or a load waiting for its
  // password, must find them as they were.
  const std::uint32_t savedPosition = Position;
  const std::uint32_t savedBuffer = BitBuffer;
  const std::int32_t savedIndex = StreamIndex, savedBits = BitCount, savedState = ScramblerState;
  const std::uint8_t savedByte = CurrentByte, savedCode = CodeByte;

  const std::uint8_t* content = Data;
  std::uint32_t count = Length;
  std::uint8_t* decoded = nullptr;
  std::int32_t code = okb::kOk;
  if (streaming_) {
    // Open for consultation the text is not in the buffer: decode it once
    // into a scratch buffer.
    decoded = Length > 0 ? static_cast<std::uint8_t*>(std::malloc(Length)) : nullptr;
    if (Length > 0 && !decoded) code = okb::kNoMemory;
    if (code == okb::kOk && !RestartContent()) code = okb::kDamagedContainer;
    for (count = 0; code == okb::kOk && count < Length; ++count) {
      if (Exhausted()) {
        code = okb::kDamagedContainer;
        break;
      }
      decoded[count] = DecodeByte();
    }
    content = decoded;
  }
  if (code == okb::kOk) {
    if (EditPassword.Empty()) {
      code = okb::WriteFileAtomically(FileName, content, count);
    } else {
      WriteProtected(content, count);
      code = ErrorCode;
    }
  }
  std::free(decoded);

  Position = savedPosition;
  BitBuffer = savedBuffer;
  StreamIndex = savedIndex;
  BitCount = savedBits;
  ScramblerState = savedState;
  CurrentByte = savedByte;
  CodeByte = savedCode;
  ErrorCode = code;
}

void TOstrelKNBFile::WriteProtected(const std::uint8_t* content, std::uint32_t count) {
  std::string editRecord;
  std::string readRecord;
  try {
    if (!knb::MakePasswordRecord(EditPassword.Value(), editRecord) ||
        (!ReadPassword.Empty() && !knb::MakePasswordRecord(ReadPassword.Value(), readRecord))) {
      ErrorCode = okb::kOpenFailed;  // no random bytes or no digest: nothing written
      return;
    }
  } catch (const std::bad_alloc&) {
    ErrorCode = okb::kNoMemory;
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
    ErrorCode = okb::kNoMemory;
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
    ErrorCode = okb::kOpenFailed;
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
  ScramblerState = knb::StateFromSeed(seed);

  CodeByte = knb::ChooseCodeByte(content, count);
  out[used++] = ScrambleByte(CodeByte);
  BitBuffer = 0;
  BitCount = 0;
  for (char c : editRecord) WriteCodedByte(static_cast<std::uint8_t>(c), out, used);
  WriteCodedByte(knb::kFieldEnd, out, used);
  for (char c : readRecord) WriteCodedByte(static_cast<std::uint8_t>(c), out, used);
  WriteCodedByte(knb::kFieldEnd, out, used);
  for (int shift = 24; shift >= 0; shift -= 8) {
    WriteCodedByte(static_cast<std::uint8_t>(count >> shift), out, used);
  }
  for (std::uint32_t i = 0; i < count; ++i) WriteCodedByte(content[i], out, used);
  if (BitCount > 0) {
    out[used++] = ScrambleByte(static_cast<std::uint8_t>(BitBuffer >> 24));
    BitBuffer = 0;
    BitCount = 0;
  }

  const std::uint32_t sum = knb::Checksum(out, used);
  for (int shift = 24; shift >= 0; shift -= 8) out[used++] = static_cast<std::uint8_t>(sum >> shift);

  ErrorCode = okb::WriteFileAtomically(FileName, out, used);
  std::free(out);
}
