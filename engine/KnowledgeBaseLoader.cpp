// The loader of the knowledge-base text: description, evidences, outcomes with
// their rule entries, then the initial significances. The new lists are built
// aside and installed only when the whole text has been read.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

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
constexpr int kLineFeed = 10;
constexpr int kFirstOrdinary = 32;

// The file's bytes as GetByte and GetLine deliver them. When the file holds
// its text in Data, they are taken from there without a call per byte; the
// file's Position and ErrorCode are brought up to date whenever the reader
// hands over to the file and when it goes, so they end as the calls would
// have left them.
class TByteReader {
 public:
  explicit TByteReader(TOstrelKNBFile& file) : file_(file) {
    if (file.HoldsText() && (file.Mode == 1 || file.Mode == 3) && file.Data != nullptr &&
        file.Position < file.Length) {
      next_ = file.Data + file.Position;
      end_ = file.Data + file.Length;
    } else if (!file.HoldsText()) {
      // A protected base: decoded a batch at a time, read where the file
      // holds it.
      decoding_ = true;
    }
  }
  TByteReader(const TByteReader&) = delete;
  TByteReader& operator=(const TByteReader&) = delete;
  ~TByteReader() { Sync(); }

  int GetByte() {
    if (next_ != end_) {
      delivered_ = true;
      return *next_++;
    }
    Sync();
    if (decoding_ && Refill()) {
      delivered_ = true;
      return *next_++;
    }
    return file_.GetByte();
  }

  // Takes the bytes from 32 up but the comma that the buffer holds next, the
  // first of them into text while length is below room, the others only
  // marking tooLong; the byte that ends the run stays for GetByte.
  void TakeRun(char* text, std::int32_t& length, std::int32_t room, bool& tooLong) {
    // Fields are short: one pass that copies as it looks beats a scan and
    // a copy.
    const std::uint8_t* p = next_;
    std::int32_t n = length;
    while (p != end_ && *p >= kFirstOrdinary && *p != ',') {
      if (n < room) {
        text[n++] = static_cast<char>(*p);
      } else {
        tooLong = true;
      }
      ++p;
    }
    if (p == next_) return;
    delivered_ = true;
    length = n;
    next_ = p;
  }

  // As TRAMFile::GetLine, byte for byte.
  char* GetLine(char* buffer, std::int32_t size) {
    delivered_ = true;  // the file's GetLine clears the code first
    return okb::ReadCrLfLine([this] { return GetByte(); }, buffer, size);
  }

 private:
  // Decodes the next batch; false when the very next byte fails, with the
  // file's ErrorCode as that GetByte leaves it.
  bool Refill() {
    mark_ = file_.Mark();
    const std::uint32_t count = file_.GetBytesInPlace(batch_, kBatch);
    next_ = batch_;
    end_ = batch_ + count;
    return count > 0;
  }

  void Sync() {
    if (decoding_) {
      // Bytes decoded ahead but not taken go back: the decoder returns to
      // the batch's start and takes again only those taken.
      if (next_ != end_) {
        auto taken = static_cast<std::uint32_t>(next_ - batch_);
        file_.Return(mark_);
        const std::uint8_t* again = nullptr;
        while (taken > 0) {
          const std::uint32_t n = file_.GetBytesInPlace(again, taken);
          if (n == 0) break;
          taken -= n;
        }
        next_ = end_ = nullptr;
      }
      if (delivered_) file_.ErrorCode = okb::kOk;
      delivered_ = false;
      return;
    }
    if (!delivered_) return;
    delivered_ = false;
    if (next_ != nullptr) file_.Position = static_cast<std::uint32_t>(next_ - file_.Data);
    file_.ErrorCode = okb::kOk;
  }

  TOstrelKNBFile& file_;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  bool delivered_ = false;
  bool decoding_ = false;
  TOstrelKNBFile::TReadMark mark_;
  static constexpr std::uint32_t kBatch = 1u << 20;
  const std::uint8_t* batch_ = nullptr;  // the file's, until the next call on it
};

enum class FieldEnd { Comma, LineEnd, EndMark, TooLong };

struct Field {
  char text[kFieldBuffer];
  std::int32_t length = 0;
  FieldEnd end = FieldEnd::EndMark;
};

// Reads one comma-separated field. A CR takes the byte after it as the rest
// of its line end; a CR that is the last byte, any other control byte and the
// end of the data are the end mark. Reading resumes after the terminator.
void ReadField(TByteReader& file, Field& field) {
  field.length = 0;
  bool tooLong = false;
  for (;;) {
    file.TakeRun(field.text, field.length, kFieldMaxLength, tooLong);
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
      field.end = FieldEnd::EndMark;
      break;
    }
    if (field.length < kFieldMaxLength) {
      field.text[field.length++] = static_cast<char>(b);
    } else {
      tooLong = true;
    }
  }
  field.text[field.length] = '\0';
  if (tooLong) {
    field.end = FieldEnd::TooLong;
  }
}

// Moves the column past an accepted field and its comma. Saturates rather
// than overflow on absurdly long lines.
void Advance(std::int32_t& column, const Field& field) {
  const std::int64_t next = std::int64_t{column} + field.length + 1;
  column = next > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                           : static_cast<std::int32_t>(next);
}

// Strips the line feed GetLine leaves in place of the line end.
std::size_t LineLength(const char* line) {
  std::size_t n = std::strlen(line);
  if (n > 0 && line[n - 1] == kLineFeed) {
    --n;
  }
  return n;
}

struct NewBase {
  std::unique_ptr<TQuestionsList> questions = std::make_unique<TQuestionsList>();
  std::vector<TQuestion*> byNumber;
  std::unique_ptr<THypothesesList> hypotheses = std::make_unique<THypothesesList>();
};

std::int32_t ReadEvidences(TByteReader& file, NewBase& base, std::int32_t& line,
                           std::int32_t& column) {
  char buffer[kLineBuffer];
  for (;;) {
    column = 1;
    ++line;
    if (file.GetLine(buffer, kLineBuffer) == nullptr) {
      return okb::kSyntaxFault;
    }
    const std::size_t length = LineLength(buffer);
    if (length == 0) {
      return okb::kOk;
    }
    auto question = std::make_unique<TQuestion>();
    question->Text.assign(buffer, length);
    question->Number = static_cast<std::int32_t>(base.byNumber.size());
    question->Significance = 0.0f;
    question->State = Ignored;
    base.byNumber.push_back(question.get());
    base.questions->Append(question.release());
  }
}

std::int32_t ReadOutcomes(TByteReader& file, NewBase& base, std::int32_t& line,
                          std::int32_t& column) {
  const auto largestNumber = static_cast<std::int32_t>(base.byNumber.size()) - 1;
  bool haveOutcome = false;
  Field field;
  for (;;) {
    column = 1;
    ++line;
    auto outcome = std::make_unique<THypotheses>();

    // A partly read outcome cut off by the end mark before its first entry
    // simply ends the section, provided an outcome precedes it.
    ReadField(file, field);
    if (field.end == FieldEnd::EndMark) {
      return haveOutcome ? okb::kOk : okb::kSyntaxFault;
    }
    if (field.end != FieldEnd::Comma) {
      return okb::kSyntaxFault;
    }
    outcome->Name.assign(field.text, static_cast<std::size_t>(field.length));
    Advance(column, field);

    ReadField(file, field);
    if (field.end == FieldEnd::EndMark) {
      return haveOutcome ? okb::kOk : okb::kSyntaxFault;
    }
    if (field.end != FieldEnd::Comma) {
      return okb::kSyntaxFault;
    }
    int code = 0;
    const float prior = okb::ParseFloatInRange(field.text, 0.0f, 1.0f, code);
    if (code != okb::kParseOk) {
      return okb::kSyntaxFault;
    }
    outcome->Prior = prior;
    outcome->Probability = prior;
    Advance(column, field);

    std::int32_t entries = 0;
    for (;;) {
      auto entry = std::make_unique<TEvidence>();
      ReadField(file, field);
      if (field.end != FieldEnd::Comma) {
        return okb::kSyntaxFault;
      }
      entry->Number = okb::ParseIntInRange(field.text, 0, largestNumber, code);
      if (code != okb::kParseOk) {
        return okb::kUnknownEvidence;
      }
      Advance(column, field);

      ReadField(file, field);
      if (field.end != FieldEnd::Comma) {
        return okb::kSyntaxFault;
      }
      entry->ProbIfTrue = okb::ParseFloatInRange(field.text, 0.0f, 1.0f, code);
      if (code != okb::kParseOk) {
        return okb::kSyntaxFault;
      }
      Advance(column, field);

      ReadField(file, field);
      if (field.end == FieldEnd::TooLong || field.length == 0) {
        return okb::kSyntaxFault;
      }
      entry->ProbIfFalse = okb::ParseFloatInRange(field.text, 0.0f, 1.0f, code);
      if (code != okb::kParseOk) {
        return okb::kSyntaxFault;
      }
      Advance(column, field);
      outcome->Rules->Append(entry.release());
      ++entries;
      if (field.end != FieldEnd::Comma) {
        break;
      }
    }
    outcome->Remaining = entries + 1;
    outcome->RemainingAtStart = entries + 1;
    base.hypotheses->Append(outcome.release());
    haveOutcome = true;
  }
}

// Resolves every entry to its evidence and gives each evidence the sum of its
// terms at the priors; an evidence that gains a positive amount can be asked.
// The sums are made in a small array in the order of the entries, so each is
// the same to the bit as one made in the item; terms are never negative, so
// an evidence gains a positive amount exactly when its sum ends positive.
void ComputeInitialSignificance(NewBase& base) {
  std::vector<float> sums(base.byNumber.size(), 0.0f);
  THypothesesList& hypotheses = *base.hypotheses;
  for (hypotheses.Current = hypotheses.First; hypotheses.Current != nullptr;
       hypotheses.Current = hypotheses.Current->Next) {
    auto* h = hypotheses.CurrentItem();
    for (h->Rules->Current = h->Rules->First; h->Rules->Current != nullptr;
         h->Rules->Current = h->Rules->Current->Next) {
      auto* entry = h->Rules->CurrentItem();
      const auto i = static_cast<std::size_t>(entry->Number);
      entry->Question = base.byNumber[i];
      sums[i] += okb::DiscriminationTerm(entry->ProbIfTrue, entry->ProbIfFalse, h->Prior);
    }
  }
  for (std::size_t i = 0; i < sums.size(); ++i) {
    TQuestion* q = base.byNumber[i];
    q->Significance = sums[i];
    if (q->Significance > 0.0f) {
      q->State = Active;
    }
  }
}

}  // namespace

std::int32_t TOstrel::LoadKnowledgeBase(const char* fileName, std::int32_t& line,
                                        std::int32_t& column, const char* password) {
  File.Purpose = 1;
  File.ReadPassword.Assign(password);
  if (fileName != nullptr) {
    File.Mode = 1;
  }
  File.Load(fileName);
  if (File.ErrorCode != 0) {
    return File.ErrorCode;
  }

  try {
    TByteReader reader(File);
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
      const std::int32_t room = kDescriptionArea - used;
      char* at = area + used;
      if (room < 2 || reader.GetLine(at, room) == nullptr) {
        return okb::kDescriptionUnreadable;
      }
      const std::size_t length = LineLength(at);
      if (length == 0) {
        break;
      }
      at[length] = '\0';
      used += static_cast<std::int32_t>(length) + 1;
      ++lines;
    }
    // Replaced at once: after a later fault the description already is the
    // new file's, though the windows show it only after a successful load.
    Description.assign(area, static_cast<std::size_t>(used));
    DescriptionLines = lines;

    NewBase base;
    std::int32_t result = ReadEvidences(reader, base, line, column);
    if (result != okb::kOk) {
      return result;
    }
    result = ReadOutcomes(reader, base, line, column);
    if (result != okb::kOk) {
      return result;
    }
    ComputeInitialSignificance(base);

    auto steps = std::make_unique<TConsultationStepsList>();
    Questions = std::move(base.questions);
    Hypotheses = std::move(base.hypotheses);
    Steps = std::move(steps);
    CurrentQuestion = nullptr;
    return okb::kOk;
  } catch (...) {
    return okb::kNoMemory;
  }
}
