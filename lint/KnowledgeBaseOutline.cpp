#include "KnowledgeBaseOutline.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "NumberParsers.h"

namespace okb {

namespace {

// The loader's limits: the description's work area, an evidence line's
// buffer and a field's buffer, each with room for the line feed or the
// terminating zero.
constexpr std::int32_t kDescriptionArea = 10240;
constexpr std::int32_t kEvidenceRoom = 1024;
constexpr std::size_t kFieldMaxLength = 1023;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kFirstOrdinary = 32;

enum class TEnd { Comma, LineEnd, EndMark, TooLong };

class TScanner {
 public:
  explicit TScanner(std::string_view bytes) : bytes_(bytes) {}

  TTextPlace Here() const { return {line_, static_cast<std::int32_t>(at_ - lineStart_) + 1}; }
  bool AtEnd() const { return at_ >= bytes_.size(); }
  // Nothing but control bytes from here to the end: after a control byte,
  // what the loader takes for the end of the text.
  bool OnlyControlsLeft() const {
    for (std::size_t k = at_; k < bytes_.size(); ++k) {
      const auto b = static_cast<std::uint8_t>(bytes_[k]);
      if (b >= kFirstOrdinary || b == kCarriageReturn) return false;
    }
    return true;
  }

  // As the file's GetLine with a buffer of room bytes: the line without its
  // end, or false at an end mark or when it does not fit.
  bool Line(std::int32_t room, std::string_view& text) {
    const std::size_t begin = at_;
    while (at_ < bytes_.size() && static_cast<std::uint8_t>(bytes_[at_]) >= kFirstOrdinary) ++at_;
    const std::size_t length = at_ - begin;
    if (room < 2 || length > static_cast<std::size_t>(room - 2)) return false;
    if (!TakeLineEnd()) return false;
    text = bytes_.substr(begin, length);
    return true;
  }

  // One comma-separated field, as the loader's ReadField; atControl tells
  // that a control byte of the text ended it.
  TEnd Field(std::string_view& text, bool& atControl) {
    const std::size_t begin = at_;
    while (at_ < bytes_.size()) {
      const auto b = static_cast<std::uint8_t>(bytes_[at_]);
      if (b < kFirstOrdinary || b == ',') break;
      ++at_;
    }
    text = bytes_.substr(begin, at_ - begin);
    const bool tooLong = text.size() > kFieldMaxLength;
    if (tooLong) text = text.substr(0, kFieldMaxLength);
    atControl = false;
    TEnd end = TEnd::EndMark;
    if (at_ >= bytes_.size()) {
      end = TEnd::EndMark;
    } else if (bytes_[at_] == ',') {
      ++at_;
      end = TEnd::Comma;
    } else if (TakeLineEnd()) {
      end = TEnd::LineEnd;
    } else {
      // A control byte, or a CR that is the last byte.
      atControl = bytes_[at_] != kCarriageReturn;
      ++at_;
      end = TEnd::EndMark;
    }
    return tooLong ? TEnd::TooLong : end;
  }


 private:
  // CR and the byte after it, whatever that is; a CR that is the last byte
  // is no line end.
  bool TakeLineEnd() {
    if (at_ + 1 >= bytes_.size() || bytes_[at_] != kCarriageReturn) return false;
    at_ += 2;
    ++line_;
    lineStart_ = at_;
    return true;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  std::size_t lineStart_ = 0;
  std::int32_t line_ = 1;
};

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

bool OnlyBlanks(const char* from) {
  while (*from == ' ') ++from;
  return *from == '\0';
}

// How far the parsers' conversions read the field. The field is copied to
// end in a zero byte, as the loader hands it over.
TNumberForm FormOf(const std::string& field, bool integer) {
  const char* begin = field.c_str();
  const char* p = begin;
  while (*p == ' ') ++p;
  const char* end = p;
  if (integer) {
    const char* digits = p + ((*p == '+' || *p == '-') ? 1 : 0);
    end = digits;
    while (*end >= '0' && *end <= '9') ++end;
    if (end == digits) return TNumberForm::NoNumber;
  } else {
    char* stop = nullptr;
    strtod_l(p, &stop, CLocale());
    end = stop;
    if (end == p) return TNumberForm::NoNumber;
  }
  return OnlyBlanks(end) ? TNumberForm::Plain : TNumberForm::TrailingText;
}

TOutlineNumber Number(TTextPlace place, std::string_view text, std::string& copy, bool integer) {
  copy.assign(text);
  return {place, text, FormOf(copy, integer)};
}

}  // namespace

bool ScanKnowledgeBase(std::string_view bytes, TOutlineVisitor& visitor) {
  TScanner scan(bytes);
  std::string_view text;

  std::int32_t used = 0;
  for (;;) {
    if (!scan.Line(kDescriptionArea - used, text)) return false;
    if (text.empty()) break;
    used += static_cast<std::int32_t>(text.size()) + 1;
  }

  std::int32_t evidences = 0;
  for (;;) {
    TOutlineEvidence evidence;
    evidence.line = scan.Here().line;
    if (!scan.Line(kEvidenceRoom, text)) return false;
    if (text.empty()) break;
    evidence.number = evidences++;
    evidence.text = text;
    visitor.Evidence(evidence);
  }

  TOutlineOutcome outcome;
  std::string copy;
  bool atControl = false;
  int code = 0;
  for (std::int32_t index = 0;; ++index) {
    outcome.index = index;
    outcome.entries.clear();
    outcome.name = scan.Here();
    TEnd end = scan.Field(outcome.nameText, atControl);
    if (end == TEnd::EndMark) {
      // Nothing after the last line end, or control bytes that nothing
      // else follows, end the text; anything else cut off is refused.
      return index > 0 && outcome.nameText.empty() && !(atControl && !scan.OnlyControlsLeft());
    }
    if (end != TEnd::Comma) return false;

    const TTextPlace priorPlace = scan.Here();
    end = scan.Field(text, atControl);
    if (end != TEnd::Comma) return false;
    outcome.prior = Number(priorPlace, text, copy, false);
    outcome.priorValue = ParseFloatInRange(copy.c_str(), 0.0f, 1.0f, code);
    if (code != kParseOk) return false;

    for (;;) {
      TOutlineEntry entry;
      TTextPlace place = scan.Here();
      if (scan.Field(text, atControl) != TEnd::Comma) return false;
      entry.number = Number(place, text, copy, true);
      entry.evidence = ParseIntInRange(copy.c_str(), 0, evidences - 1, code);
      if (code != kParseOk) return false;

      place = scan.Here();
      if (scan.Field(text, atControl) != TEnd::Comma) return false;
      entry.ifTrue = Number(place, text, copy, false);
      entry.probIfTrue = ParseFloatInRange(copy.c_str(), 0.0f, 1.0f, code);
      if (code != kParseOk) return false;

      place = scan.Here();
      end = scan.Field(text, atControl);
      if (end == TEnd::TooLong || text.empty()) return false;
      if (end == TEnd::EndMark && atControl && !scan.OnlyControlsLeft()) return false;
      entry.ifFalse = Number(place, text, copy, false);
      entry.probIfFalse = ParseFloatInRange(copy.c_str(), 0.0f, 1.0f, code);
      if (code != kParseOk) return false;
      outcome.entries.push_back(entry);
      if (end != TEnd::Comma) break;
    }
    visitor.Outcome(outcome);
  }
}

}  // namespace okb
