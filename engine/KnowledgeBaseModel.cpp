// The orders of the model's items and the evidence lookup.
#include "Ostrel.h"

#include <cstring>

namespace {

// Byte-wise comparison as unsigned values, stopping at the first zero byte as
// the texts' zero-terminated form does.
int CompareText(const std::string& a, const std::string& b) {
  return std::strcmp(a.c_str(), b.c_str());
}

}  // namespace

// Returns 1 when other ranks ahead of this question and 0 otherwise, full ties included. State
// decides first, a higher one ranking ahead, so kind matters only between questions of equal
// State.
int TQuestion::Compare(const TVoidItem* other, int kind) const {
  const auto* o = static_cast<const TQuestion*>(other);
  if (State < o->State) {
    return 1;
  }
  if (State > o->State) {
    return 0;
  }
  // One kind carries two orders: the switched-off list's and everyone else's.
  const int order = State == Nonactive ? kind / 4 + 1 : kind % 4 + 1;
  switch (order) {
    case 1: {
      const int t = CompareText(o->Text, Text);
      return t < 0 || (t == 0 && o->Significance > Significance);
    }
    case 2: {
      const int t = CompareText(o->Text, Text);
      return t > 0 || (t == 0 && o->Significance > Significance);
    }
    case 3:
      return o->Significance > Significance ||
             (o->Significance == Significance && CompareText(o->Text, Text) < 0);
    case 4:
      return o->Significance < Significance ||
             (o->Significance == Significance && CompareText(o->Text, Text) < 0);
    default:
      return 0;
  }
}

TQuestion* TQuestionsList::FindByNumber(std::int32_t number) {
  // Walks the list with its own Current, which is left on the first match, or null if there is
  // none; a caller's walk through Current loses its place.
  for (Current = First; Current != nullptr; Current = Current->Next) {
    if (static_cast<TQuestion*>(Current)->Number == number) {
      return static_cast<TQuestion*>(Current);
    }
  }
  return nullptr;
}

int THypotheses::Compare(const TVoidItem* other, int kind) const {
  const auto* o = static_cast<const THypotheses*>(other);
  // Kind picks the order directly from 1 to 4, without the split that questions use.
  switch (kind) {
    case 1: {
      const int t = CompareText(o->Name, Name);
      return t < 0 || (t == 0 && o->Probability > Probability);
    }
    case 2: {
      const int t = CompareText(o->Name, Name);
      return t > 0 || (t == 0 && o->Probability > Probability);
    }
    case 3:
      return o->Probability > Probability ||
             (o->Probability == Probability && CompareText(o->Name, Name) < 0);
    case 4:
      return o->Probability < Probability ||
             (o->Probability == Probability && CompareText(o->Name, Name) < 0);
    default:
      return 0;
  }
}

void TEvidencesList::Append(const TEvidence& entry) {
  if (!own_) own_ = std::make_unique<std::vector<TEvidence>>();
  // After Refer to five entries, own_ is new and empty: the five are copied in before the sixth is
  // pushed.
  if (first_ != own_->data()) own_->assign(first_, first_ + count_);  // leaves the shared array
  own_->push_back(entry);
  // push_back may have moved the storage, so earlier pointers to entries can dangle.
  first_ = own_->data();
  ++count_;
  if (appends_ != nullptr) ++*appends_;
}

// Borrows the array without copying, so it must outlive its use here and must not lie in own_,
// which is freed first.
void TEvidencesList::Refer(TEvidence* first, std::size_t count) {
  own_.reset();
  first_ = first;
  count_ = count;
  if (appends_ != nullptr) *appends_ += count;
}
