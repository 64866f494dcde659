// The choice of the next question.
#include <cstddef>
#include <vector>

#include "InferenceIndex.h"
#include "Ostrel.h"

namespace {

// The rule of the choice: the first open evidence whose significance is above
// 0 and above that of every open one before it.
class TChoice {
 public:
  void Consider(TQuestion* q) {
    if (q->State == Active && q->Significance > best_) {
      chosen_ = q;
      best_ = q->Significance;
    }
  }
  // The choice becomes the question asked, from then on used.
  void Ask(TOstrel& engine) const {
    engine.SetCurrentQuestion(chosen_);
    if (chosen_ != nullptr) chosen_->State = Used;
  }

 private:
  TQuestion* chosen_ = nullptr;
  float best_ = 0.0f;
};

}  // namespace

void TOstrel::SelectNextQuestion() {
  TChoice choice;
  const std::vector<TVoidItem*>* inOrder = questions_ != nullptr ? questions_->CheckedItemsInOrder() : nullptr;
  if (inOrder != nullptr) {
    const std::size_t n = inOrder->size();
    for (std::size_t k = 0; k < n; ++k) {
      if (k + okb::kAhead < n) __builtin_prefetch(&static_cast<const TQuestion*>((*inOrder)[k + okb::kAhead])->State);
      choice.Consider(static_cast<TQuestion*>((*inOrder)[k]));
    }
  } else if (questions_ != nullptr) {
    for (TQuestion* q = questions_->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) choice.Consider(q);
  }
  if (questions_ != nullptr) questions_->Current = nullptr;  // where a walk leaves it
  choice.Ask(*this);
}

void TOstrel::SelectNextQuestionFrom(const std::vector<TQuestion*>& openInOrder) {
  TChoice choice;
  const std::size_t n = openInOrder.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (k + okb::kAhead < n) __builtin_prefetch(&openInOrder[k + okb::kAhead]->State);
    choice.Consider(openInOrder[k]);
  }
  if (questions_ != nullptr) questions_->Current = nullptr;  // where a walk leaves it
  choice.Ask(*this);
}
