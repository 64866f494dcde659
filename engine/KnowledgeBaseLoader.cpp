// The loader of the knowledge-base text: description, evidences, outcomes with
// their rule entries, then the initial significances. The new lists are built
// aside and installed only when the whole text has been read.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <limits>
#include <memory>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "Inference.h"
#include "LineReading.h"
#include "NumberParsers.h"
#include "Ostrel.h"
#include "ResultCodes.h"

namespace {

// The description lines, each with its closing zero byte, share one fixed
// work area; every evidence line and outcome field has a buffer of its own.
constexpr std::int32_t kDescriptionArea = 10240;
constexpr std::int32_t kLineBuffer = 1024;
constexpr std::int32_t kFieldBuffer = 1024;
constexpr std::int32_t kFieldMaxLength = kFieldBuffer - 1;
constexpr int kCarriageReturn = 13;
constexpr int kFirstOrdinary = 32;

// The first byte from p on below 32, or also the comma when commas, or stop
// when there is none before it. Sixteen bytes a step where the machine can.
const std::uint8_t* FindStop(const std::uint8_t* p, const std::uint8_t* stop, bool commas) {
#ifdef __SSE2__
  const __m128i lastControl = _mm_set1_epi8(kFirstOrdinary - 1);
  const __m128i comma = _mm_set1_epi8(commas ? ',' : kFirstOrdinary - 1);
  while (stop - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, lastControl), lastControl);
    const int found = _mm_movemask_epi8(_mm_or_si128(control, _mm_cmpeq_epi8(bytes, comma)));
    if (found != 0) return p + std::countr_zero(static_cast<unsigned>(found));
    p += 16;
  }
#endif
  while (p != stop && *p >= kFirstOrdinary && !(commas && *p == ',')) ++p;
  return p;
}

// The file's bytes as GetByte and GetLine deliver them. When the file holds
// its text in Data, they are taken from there without a call per byte; the
// file's Position and ErrorCode are brought up to date whenever the reader
// hands over to the file and when it goes, so they end as the calls would
// have left them.
class TByteReader {
 public:
  explicit TByteReader(TOstrelKNBFile& file) : file_(file) {
    if (file.HoldsText() && (file.Mode() == 1 || file.Mode() == 3) && file.GivenBack()) {
      // A large plain text: read from the file a batch at a time, so the
      // text and the model it becomes are never both held whole.
      windowed_ = true;
      frontStart_ = nextStart_ = file.Position();
    } else if (file.HoldsText() && (file.Mode() == 1 || file.Mode() == 3) && file.Data() != nullptr &&
               file.Position() < file.Length()) {
      next_ = file.Data() + file.Position();
      end_ = file.Data() + file.Length();
      direct_ = true;
    } else if (!file.HoldsText()) {
      // A protected base: decoded a batch at a time.
      decoding_ = true;
    }
    if (windowed_ || decoding_) {
      batch_ = std::min(kBatch, file.Length() + 1);
      room_.reset(new std::uint8_t[batch_]);  // written before it is read
    }
  }
  TByteReader(const TByteReader&) = delete;
  TByteReader& operator=(const TByteReader&) = delete;
  // After a fault every byte of the file is taken back, so the file is left
  // as a whole read leaves it.
  // After a protected one's success the coded bytes go back to the system,
  // to be read from the file again should they be wanted.
  ~TByteReader() {
    Sync();
    if (!succeeded_) {
      file_.TakeBack();
    } else if (decoding_) {
      file_.GiveBackCoded();
    }
  }

  void Succeeded() { succeeded_ = true; }
  // The bytes of the file's text, or of its container for a protected one.
  std::uint32_t Length() const { return file_.Length(); }

  // True when a text read from the file a batch at a time ended before the
  // size the file had when it was opened: the loader read a cut file's
  // remains.
  bool CutShort() const { return cutShort_; }

  // False when the file's text is a protected one that ends before its
  // declared length: the loader then read a damaged container's remains.
  bool ContentWhole() {
    Sync();
    return !decoding_ || file_.RestOfContentDecodes();
  }

  int GetByte() {
    if (next_ == end_) {
      // The file is not touched while the next batch is decoded.
      if (!decoding_) Sync();
      if (!((windowed_ || decoding_) && Refill())) {
        Sync();
        return file_.GetByte();
      }
    }
    delivered_ = true;
    return *next_++;
  }
  // The bytes held ahead of the reader without a call per byte; Skip takes
  // count of them as GetByte would.
  const std::uint8_t* RunBegin() const { return next_; }
  const std::uint8_t* RunEnd() const { return end_; }
  void Skip(std::size_t count) {
    next_ += count;
    delivered_ = true;
  }

  // A line as GetLine reads it into a buffer of size bytes: false where
  // GetLine fails, else its text, without the line end, and its length. With
  // quick, a line held whole with the byte after its CR is taken in place.
  bool ReadLine(char* buffer, std::int32_t size, bool quick, const char*& text, std::size_t& length) {
    if (size < 2) return false;
    // GetLine stores at most size - 2 characters before the line end, so
    // the CR comes within the first size - 1 bytes; one more must follow it.
    const auto held = static_cast<std::size_t>(end_ - next_);
    if (quick && held >= 2) {
      const std::uint8_t* stop = next_ + std::min(held - 1, static_cast<std::size_t>(size) - 1);
      const std::uint8_t* p = FindStop(next_, stop, false);
      if (p != stop && *p == kCarriageReturn) {
        text = reinterpret_cast<const char*>(next_);
        length = static_cast<std::size_t>(p - next_);
        Skip(length + 2);
        return true;
      }
    }
    delivered_ = true;  // the file's GetLine clears the code first
    if (okb::ReadCrLfLine([this] { return GetByte(); }, buffer, size) == nullptr) return false;
    text = buffer;
    length = std::strlen(buffer) - 1;  // without the line feed put for the line end
    return true;
  }

 private:
  // The next batch, as read or decoded beside the reading of this one or,
  // without a thread for that, now. False at the end of the text, which
  // before the size the file had when opened means it was cut short since;
  // for a protected text, false when the very first byte fails, with the
  // file's ErrorCode as that GetByte leaves it.
  bool Refill() {
    std::uint32_t count = 0;
    frontStart_ = nextStart_;
    if (helping_) {
      count = TakeNext();
    } else {
      if (decoding_) mark_ = file_.Mark();
      front_ = room_.get();
      count = Fill(room_.get(), frontStart_);
    }
    next_ = front_;
    end_ = next_ + count;
    if (count == 0) {
      if (windowed_ && frontStart_ < file_.Length()) cutShort_ = true;
      return false;
    }
    nextStart_ = frontStart_ + count;
    if (!helping_) StartHelper();
    return true;
  }

  // The batch from from on: read from the file, or decoded from where the
  // decoder stands; the number of bytes.
  std::uint32_t Fill(std::uint8_t* to, std::uint32_t from) {
    return decoding_ ? file_.GetBytes(to, batch_) : file_.ReadGivenBack(from, to, batch_);
  }

  // Decoding takes about as long as reading the text it gives: a helper
  // thread decodes the batches after this one meanwhile, up to kRing ahead,
  // for a text long enough to repay starting one. From then on only the
  // helper touches the decoder, until Sync stops it. Without a thread every
  // batch is made when wanted. A plain text read ahead so gains nothing
  // (measured): copying it from the file is quick, and the bytes then come
  // from the other processor's cache.
  void StartHelper() {
    if (!decoding_ || file_.Length() / kHelped < batch_ || noHelper_) return;
    try {
      std::unique_ptr<std::uint8_t[]> ring(new std::uint8_t[std::size_t{batch_} * kRing]);
      std::memcpy(ring.get(), front_, static_cast<std::size_t>(end_ - front_));
      made_[0] = {mark_, static_cast<std::uint32_t>(end_ - front_), file_.ErrorCode()};
      produced_ = 1;
      room_ = std::move(ring);
      next_ = front_ = room_.get();
      end_ = front_ + made_[0].count;
      helper_ = std::jthread([this] { Help(); });
      helping_ = true;
    } catch (...) {
      noHelper_ = true;
    }
  }
  std::uint8_t* Slot(std::uint64_t batch) { return room_.get() + std::size_t{batch_} * (batch % kRing); }
  // Gives the batch read back to the helper and waits for the next.
  std::uint32_t TakeNext() {
    std::unique_lock<std::mutex> hold(lock_);
    ++reading_;
    turn_.notify_all();
    turn_.wait(hold, [this] { return produced_ > reading_; });
    const TBatch& batch = made_[reading_ % kRing];
    mark_ = batch.mark;
    front_ = Slot(reading_);
    return batch.count;
  }
  void Help() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      turn_.wait(hold, [this] { return stop_ || produced_ < reading_ + kRing; });
      if (stop_) return;
      const std::uint64_t index = produced_;
      hold.unlock();
      TBatch batch{file_.Mark(), 0, okb::kOk};
      batch.count = file_.GetBytes(Slot(index), batch_);
      batch.error = file_.ErrorCode();
      hold.lock();
      made_[index % kRing] = batch;
      ++produced_;
      turn_.notify_all();
      if (batch.count == 0) return;  // the end, or a byte that fails: nothing follows
    }
  }
  // Stops the helper; the decoder then stands where reading the batches in
  // turn up to the one read would leave it.
  void StopHelper() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    turn_.notify_all();
    helper_.join();
    helping_ = false;
    noHelper_ = true;  // the rest, if any, is decoded when wanted
    const TBatch& read = made_[reading_ % kRing];
    if (produced_ > reading_ + 1) file_.Return(made_[(reading_ + 1) % kRing].mark);
    file_.SetErrorCode(read.error);
  }

  void Sync() {
    // Bytes decoded ahead but not taken go back: the decoder returns to the
    // batch's start and takes again only those taken.
    if (helping_) StopHelper();
    if (decoding_ && next_ != end_) {
      const auto taken = static_cast<std::uint32_t>(next_ - front_);
      file_.Return(mark_);
      if (taken > 0) file_.GetBytes(front_, taken);  // the same bytes again
      next_ = end_ = nullptr;
    }
    if (!delivered_) return;
    delivered_ = false;
    if (direct_) file_.SetPosition(static_cast<std::uint32_t>(next_ - file_.Data()));
    if (windowed_) file_.SetPosition(frontStart_ + static_cast<std::uint32_t>(next_ - front_));
    file_.SetErrorCode(okb::kOk);
  }

  TOstrelKNBFile& file_;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  bool direct_ = false;  // reading Data
  bool windowed_ = false;  // reading the file a batch at a time
  bool cutShort_ = false;
  bool succeeded_ = false;
  bool delivered_ = false;
  bool decoding_ = false;
  // The batch read (front_, from the file position frontStart_ and the
  // decoder's position mark_) and, while the helper runs, the ring of the
  // batches it makes: batch i in slot i % kRing, made_ its count, the
  // decoder's position before it and the file's code after it. The reader
  // reads batch reading_; the helper has made produced_ of them and makes
  // one more while that stays below reading_ + kRing. produced_, reading_,
  // made_ and stop_ change under lock_.
  static constexpr std::uint32_t kBatch = 256u << 10;
  static constexpr std::uint32_t kHelped = 4;
  static constexpr std::uint64_t kRing = 4;
  struct TBatch {
    TOstrelKNBFile::TReadMark mark;
    std::uint32_t count = 0;
    std::int32_t error = okb::kOk;
  };
  std::uint32_t batch_ = 0;
  std::uint32_t frontStart_ = 0;
  std::uint32_t nextStart_ = 0;
  std::unique_ptr<std::uint8_t[]> room_;
  std::uint8_t* front_ = nullptr;
  TOstrelKNBFile::TReadMark mark_;
  bool helping_ = false;
  bool noHelper_ = false;
  std::mutex lock_;
  std::condition_variable turn_;
  TBatch made_[kRing];
  std::uint64_t produced_ = 0;
  std::uint64_t reading_ = 0;
  bool stop_ = false;
  std::jthread helper_;
};

// Control: a control byte with more of the text after it, which the end mark
// would silently cut off (the rest of the line, and every line after it).
enum class FieldEnd { Comma, LineEnd, EndMark, Control };

struct Field {
  char text[kFieldBuffer];
  std::int32_t length = 0;
  FieldEnd end = FieldEnd::EndMark;
  std::int32_t control = 0;  // the control byte, for Control
  // More characters than the buffer holds came before the terminator.
  bool tooLong = false;
};

// Reads one comma-separated field. A CR takes the byte after it as the rest
// of its line end; a CR that is the last byte, any other control byte and the
// end of the data are the end mark. Reading resumes after the terminator.
void ReadField(TByteReader& file, Field& field) {
  field.length = 0;
  field.tooLong = false;
  for (;;) {
    const int b = file.GetByte();
    if (b == ',') {
      field.end = FieldEnd::Comma;
      break;
    }
    if (b == kCarriageReturn) {
      field.end = file.GetByte() < 0 ? FieldEnd::EndMark : FieldEnd::LineEnd;
      break;
    }
    if (b < kFirstOrdinary) {
      // The end mark ends the text only when nothing but control bytes
      // follow it (a final zero byte or end-of-file byte); read them all.
      field.end = FieldEnd::EndMark;
      field.control = b;
      for (int next = b < 0 ? -1 : file.GetByte(); next >= 0; next = file.GetByte()) {
        if (next >= kFirstOrdinary || next == kCarriageReturn) field.end = FieldEnd::Control;
      }
      break;
    }
    if (field.length < kFieldMaxLength) {
      field.text[field.length++] = static_cast<char>(b);
    } else {
      field.tooLong = true;
    }
  }
  field.text[field.length] = '\0';
}

// A field that ParseFloatInRange reads as a probability.
bool ReadProbabilityField(const Field& field, float& value) {
  int code = 0;
  value = okb::ParseFloatInRange(field.text, 0.0f, 1.0f, code);
  return code == okb::kParseOk;
}

// Moves the column past an accepted field of that length and its comma.
// Saturates rather than overflow on absurdly long lines.
void Advance(std::int32_t& column, std::size_t length) {
  const std::int64_t next = std::int64_t{column} + static_cast<std::int64_t>(length) + 1;
  column = static_cast<std::int32_t>(std::min<std::int64_t>(next, std::numeric_limits<std::int32_t>::max()));
}

// A probability field in its common form, straight from the bytes held: a
// decimal number in 0..1 that a byte after it, before end, ends. Its value
// is the one ParseFloatInRange gives the field's text; false for anything
// the field-by-field way must judge.
[[gnu::always_inline]] inline bool ReadProbability(const std::uint8_t*& p, const std::uint8_t* end, float& value) {
  const char* begin = reinterpret_cast<const char*>(p);
  // The short form, its range judged on the digits.
  std::uint64_t digits = 0;
  int fraction = 0;
  const char* next = nullptr;
  if (end - p >= 24 && okb::ReadShortDecimal(begin, digits, fraction, next)) {
    if (digits > okb::number_detail::kPowersOfTen[fraction]) return false;
    value = okb::ShortProbability(digits, fraction);
    p = reinterpret_cast<const std::uint8_t*>(next);
    return true;
  }
  const char* stop = begin + std::min<std::ptrdiff_t>(end - p, kFieldMaxLength + 1);
  double parsed = 0.0;
  if (!okb::ReadDecimal(begin, stop, parsed, next) || next == stop || !(parsed >= 0.0 && parsed <= 2.0)) {
    return false;
  }
  const auto single = static_cast<float>(parsed);
  if (single > 1.0f) return false;
  value = single;
  p = reinterpret_cast<const std::uint8_t*>(next);
  return true;
}

// A rule entry in its common form, read at once from the bytes held into
// entry: an evidence number of at most nine digits in range, two
// probabilities in their common form, a comma after each of the first two
// fields and after the third a comma or a CR with a byte after it. The third
// field's terminator, or null (with entry's fields of no meaning) for
// anything the field-by-field way must judge.
const std::uint8_t* ReadQuickEntry(const std::uint8_t* p, const std::uint8_t* end, std::int32_t largestNumber,
                                   std::int32_t& evidence, TEvidence& entry) {
  constexpr std::ptrdiff_t kMostDigits = 9;
  const std::uint8_t* const begin = p;
  const std::uint8_t* most = p + std::min<std::ptrdiff_t>(end - p, kMostDigits + 1);
  std::int64_t number = 0;
  while (p != most && static_cast<unsigned>(*p - '0') <= 9) number = number * 10 + (*p++ - '0');
  if (p == begin || p - begin > kMostDigits || p == end || *p != ',' || number > largestNumber) return nullptr;
  evidence = static_cast<std::int32_t>(number);
  if (!ReadProbability(++p, end, entry.ProbIfTrue) || *p != ',') return nullptr;
  if (!ReadProbability(++p, end, entry.ProbIfFalse)) return nullptr;
  return *p == ',' || (*p == kCarriageReturn && end - p >= 2) ? p : nullptr;
}

// An evidence by its number, with the sum of the terms of the entries
// settled so far that name it: the initial significance made outcome by
// outcome, the entries in their order, so the same to the bit as one summed
// in the item afterwards. Side by side, since entries name evidences all
// over the list.
struct TEvidenceSlot {
  TQuestion* question = nullptr;
  float sum = 0.0f;
};

struct NewBase {
  std::unique_ptr<TQuestionsList> questions = std::make_unique<TQuestionsList>();
  std::vector<TEvidenceSlot> byNumber;
  std::vector<std::uint32_t> counts;  // entries of each outcome, in order
  std::unique_ptr<THypothesesList> hypotheses = std::make_unique<THypothesesList>();
};

std::int32_t ReadEvidences(TByteReader& file, NewBase& base, bool quickPaths, std::int32_t& line,
                           std::int32_t& column, okb::TLoadFault& fault) {
  char buffer[kLineBuffer];
  for (;;) {
    column = 1;
    ++line;
    const char* text = nullptr;
    std::size_t length = 0;
    if (!file.ReadLine(buffer, kLineBuffer, quickPaths, text, length)) {
      fault.kind = okb::TLoadFaultKind::EvidenceLine;
      return okb::kSyntaxFault;
    }
    if (length == 0) return okb::kOk;
    auto question = std::make_unique<TQuestion>();
    question->Text.assign(text, length);
    question->Number = static_cast<std::int32_t>(base.byNumber.size());
    base.byNumber.push_back({question.get(), 0.0f});
    base.questions->Append(question.release());
  }
}

// Resolves each entry to its evidence and adds its term at the prior to the
// evidence's sum, in their order. Their slots were asked for as the entries
// were read (an entry takes some nanoseconds, a slot from the memory some
// tens), so they are mostly in the cache by now.
void Settle(TEvidence* entries, const std::vector<std::int32_t>& numbers, TEvidenceSlot* slots, float prior) {
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    TEvidence& entry = entries[k];
    TEvidenceSlot& slot = slots[numbers[k]];
    entry.Question = slot.question;
    slot.sum += okb::DiscriminationTerm(entry.ProbIfTrue, entry.ProbIfFalse, prior);
  }
}

// A field of an outcome's head, its name or its prior: kOk, kSyntaxFault, or
// kEndOfSection when the end mark cuts the outcome off before its first
// entry (which simply ends the section, provided an outcome precedes it),
// however long the field it cuts off.
constexpr std::int32_t kEndOfSection = -1;

// What a refused field of a line was, for the fault's reason.
void Found(okb::TLoadFault& fault, okb::TLoadFaultKind kind, const Field& field) {
  fault.kind = kind;
  fault.found.assign(field.text, static_cast<std::size_t>(field.length));
  if (field.end == FieldEnd::Control) {
    fault.kind = okb::TLoadFaultKind::ControlCharacter;
    fault.byte = field.control;
  } else if (field.tooLong) {
    fault.kind = okb::TLoadFaultKind::FieldTooLong;
  }
}

// The end mark cuts an outcome off: before anything of it, the section is
// over; within it, the text ended inside the line, a fault as much as a
// line that ends there.
std::int32_t ReadHeadField(TByteReader& file, Field& field, bool first, okb::TLoadFault& fault) {
  ReadField(file, field);
  if (field.end == FieldEnd::EndMark && !field.tooLong) {
    if (first && field.length == 0) return kEndOfSection;
    Found(fault, okb::TLoadFaultKind::CutOff, field);
    return okb::kSyntaxFault;
  }
  if (field.end == FieldEnd::Comma && !field.tooLong) return okb::kOk;
  const bool empty = first && field.length == 0 && field.end == FieldEnd::LineEnd;
  Found(fault, empty ? okb::TLoadFaultKind::EmptyLine
               : first ? okb::TLoadFaultKind::NameNotEnded : okb::TLoadFaultKind::PriorNotEnded, field);
  return okb::kSyntaxFault;
}

// The name and the prior straight from the bytes held, in their common
// forms: false, with nothing taken, for anything else.
bool ReadQuickHead(TByteReader& file, THypotheses& outcome, std::int32_t& column) {
  const std::uint8_t* const at = file.RunBegin();
  const std::uint8_t* const end = file.RunEnd();
  const std::uint8_t* const most = at + std::min<std::ptrdiff_t>(end - at, kFieldMaxLength);
  const std::uint8_t* const comma = FindStop(at, most, true);
  if (comma == most || *comma != ',') return false;
  const std::uint8_t* p = comma + 1;
  if (!ReadProbability(p, end, outcome.Prior) || *p != ',') return false;
  outcome.Name.assign(reinterpret_cast<const char*>(at), static_cast<std::size_t>(comma - at));
  Advance(column, static_cast<std::size_t>(comma - at));
  Advance(column, static_cast<std::size_t>(p - comma - 1));
  file.Skip(static_cast<std::size_t>(p + 1 - at));
  return true;
}

std::int32_t ReadOutcomes(TByteReader& file, NewBase& base, bool quickPaths, std::int32_t& line,
                          std::int32_t& column, okb::TLoadFault& fault) {
  const auto largestNumber = static_cast<std::int32_t>(base.byNumber.size()) - 1;
  bool haveOutcome = false;
  Field field;
  TEvidenceSlot* const slots = base.byNumber.data();
  std::vector<TEvidence>& entries = base.hypotheses->Entries;
  // Room for as many entries as the shortest ("0,0,0,") fit in the file:
  // the array is never copied as it grows, and pages never written are
  // never taken.
  entries.reserve(file.Length() / 6 + 1);
  std::vector<std::int32_t> numbers;  // the outcome's entries' evidence numbers
  for (;;) {
    column = 1;
    ++line;
    auto outcome = std::make_unique<THypotheses>();
    if (!quickPaths || !ReadQuickHead(file, *outcome, column)) {
      std::int32_t result = ReadHeadField(file, field, true, fault);
      if (result == okb::kOk) {
        outcome->Name.assign(field.text, static_cast<std::size_t>(field.length));
        Advance(column, static_cast<std::size_t>(field.length));
        result = ReadHeadField(file, field, false, fault);
      }
      if (result == okb::kOk && !ReadProbabilityField(field, outcome->Prior)) {
        Found(fault, okb::TLoadFaultKind::PriorNotANumber, field);
        result = okb::kSyntaxFault;
      }
      if (result == kEndOfSection) {
        if (haveOutcome) return okb::kOk;
        fault.kind = okb::TLoadFaultKind::NoOutcome;
        return okb::kSyntaxFault;
      }
      if (result != okb::kOk) return result;
      Advance(column, static_cast<std::size_t>(field.length));
    }
    outcome->Probability = outcome->Prior;

    numbers.clear();
    const std::size_t first = entries.size();
    for (bool more = true; more;) {
      TEvidence& entry = entries.emplace_back();
      std::int32_t& number = numbers.emplace_back();
      const std::uint8_t* const at = file.RunBegin();
      if (const std::uint8_t* p =
              quickPaths ? ReadQuickEntry(at, file.RunEnd(), largestNumber, number, entry) : nullptr) {
        // Three fields and their commas at once: the same, saturation and all.
        Advance(column, static_cast<std::size_t>(p - at));
        more = *p == ',';
        file.Skip(static_cast<std::size_t>(p - at) + (more ? 1 : 2));
      } else {
        int code = 0;
        ReadField(file, field);
        if (field.end != FieldEnd::Comma || field.tooLong) {
          Found(fault, field.end == FieldEnd::EndMark ? okb::TLoadFaultKind::CutOff : okb::TLoadFaultKind::NumberNotEnded,
                field);
          return okb::kSyntaxFault;
        }
        number = okb::ParseIntInRange(field.text, 0, largestNumber, code);
        if (code != okb::kParseOk) {
          Found(fault, okb::TLoadFaultKind::UnknownEvidence, field);
          // A whole number before it may have been the first half of a
          // probability written with a decimal comma ("0,5").
          const float before = entries.size() - 1 > first ? entries[entries.size() - 2].ProbIfFalse : outcome->Prior;
          if (before == 0.0f || before == 1.0f) fault.previous = before == 0.0f ? "0" : "1";
          fault.largestNumber = largestNumber;
          return okb::kUnknownEvidence;
        }
        Advance(column, static_cast<std::size_t>(field.length));
        ReadField(file, field);
        if (field.end != FieldEnd::Comma || field.tooLong || !ReadProbabilityField(field, entry.ProbIfTrue)) {
          const bool number = field.end == FieldEnd::Comma || field.end == FieldEnd::Control || field.tooLong;
          Found(fault, number ? okb::TLoadFaultKind::ProbabilityNotANumber
                       : field.end == FieldEnd::EndMark ? okb::TLoadFaultKind::CutOff : okb::TLoadFaultKind::IfTrueNotEnded,
                field);
          return okb::kSyntaxFault;
        }
        Advance(column, static_cast<std::size_t>(field.length));
        ReadField(file, field);
        if (field.tooLong || field.length == 0 || field.end == FieldEnd::Control ||
            !ReadProbabilityField(field, entry.ProbIfFalse)) {
          Found(fault, field.length == 0 ? okb::TLoadFaultKind::IfFalseMissing : okb::TLoadFaultKind::ProbabilityNotANumber,
                field);
          return okb::kSyntaxFault;
        }
        Advance(column, static_cast<std::size_t>(field.length));
        more = field.end == FieldEnd::Comma;
      }
      __builtin_prefetch(&slots[number], 1);
    }
    // One more than the entries, as the format's own loader counts them.
    const auto remaining = static_cast<std::int32_t>(numbers.size()) + 1;
    outcome->Remaining = remaining;
    outcome->RemainingAtStart = remaining;
    Settle(entries.data() + first, numbers, slots, outcome->Prior);
    base.counts.push_back(static_cast<std::uint32_t>(numbers.size()));
    base.hypotheses->Append(outcome.release());
    haveOutcome = true;
  }
}

}  // namespace

std::int32_t TOstrel::LoadText(const char* fileName, const char* password, std::int32_t& line,
                               std::int32_t& column) {
  lastLoadFault_ = okb::TLoadFault();
  file_.SetPurpose(1);
  file_.SetReadPassword(password);
  if (fileName != nullptr) {
    file_.SetMode(1);
  }
  file_.Load(fileName);
  if (file_.ErrorCode() != okb::kOk) {
    return file_.ErrorCode();
  }

  try {
    TByteReader reader(file_);
    // Description: every line goes into the work area right after the one
    // before it, with only the room that is left, so the area's size is the
    // description's limit.
    char area[kDescriptionArea];
    std::int32_t used = 0;
    std::int32_t lines = 0;
    line = 0;
    for (;;) {
      column = 1;
      ++line;
      char* at = area + used;
      const char* text = nullptr;
      std::size_t length = 0;
      if (!reader.ReadLine(at, kDescriptionArea - used, loaderQuickPaths_, text, length)) {
        if (reader.CutShort()) return okb::kShortRead;
        return reader.ContentWhole() ? okb::kDescriptionUnreadable : okb::kDamagedContainer;
      }
      if (length == 0) break;
      std::memmove(at, text, length);
      at[length] = '\0';
      used += static_cast<std::int32_t>(length) + 1;
      ++lines;
    }
    // Replaced at once: after a later fault the description already is the
    // new file's, though the windows show it only after a successful load.
    description_.assign(area, static_cast<std::size_t>(used));
    descriptionLines_ = lines;

    NewBase base;
    okb::TLoadFault fault;
    // Room for as many evidences as the shortest lines fit in the file, up
    // to a million: the slots are not copied as they grow, and pages never
    // written are never taken.
    base.byNumber.reserve(std::min<std::size_t>(reader.Length() / 3 + 1, std::size_t{1} << 20));
    std::int32_t result = ReadEvidences(reader, base, loaderQuickPaths_, line, column, fault);
    if (result == okb::kOk) {
      result = ReadOutcomes(reader, base, loaderQuickPaths_, line, column, fault);
    }
    if (result == okb::kSyntaxFault || result == okb::kUnknownEvidence) lastLoadFault_ = std::move(fault);
    // Whatever the loader made of the bytes it got, a file cut short while it
    // was read is a short read, and a protected text cut short a damaged
    // container, as its reading for editing finds.
    if (reader.CutShort()) return okb::kShortRead;
    if (!reader.ContentWhole()) {
      return okb::kDamagedContainer;
    }
    if (result != okb::kOk) {
      return result;
    }
    // An evidence that gains a positive amount can be asked. Terms are never
    // negative, so it gains one exactly when its sum ends positive.
    for (const TEvidenceSlot& slot : base.byNumber) {
      slot.question->Significance = slot.sum;
      if (slot.sum > 0.0f) slot.question->State = Active;
    }

    // Each outcome's run of the entries, now that their array stays put.
    TEvidence* run = base.hypotheses->Entries.data();
    std::size_t k = 0;
    for (THypotheses* h = base.hypotheses->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h), ++k) {
      h->Rules.Refer(run, base.counts[k]);
      run += base.counts[k];
    }

    auto steps = std::make_unique<TConsultationStepsList>();
    questions_ = std::move(base.questions);
    hypotheses_ = std::move(base.hypotheses);
    steps_ = std::move(steps);
    currentQuestion_ = nullptr;
    reader.Succeeded();
    return okb::kOk;
  } catch (...) {
    return okb::kNoMemory;
  }
}

okb::TResult TOstrel::Load(const char* fileName, const char* password) {
  okb::TResult result;
  result.code = LoadText(fileName, password, result.line, result.column);
  result.fault = lastLoadFault_;
  return result;
}
