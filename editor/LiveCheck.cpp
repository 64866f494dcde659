/*
 * Checks the document again after each pause in typing without holding up the keyboard. A change
 * restarts a timer; when it fires, Start copies and checks a small text at once, while a large one
 * is copied in short slices on the document's thread and checked on a worker. The worker sees only
 * the copied bytes, never the document. Every change raises generation_, and Deliver uses it to
 * drop results that come too late.
 */
#include "LiveCheck.h"

#include "LoadFaults.h"
#include "ResultCodes.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>

#include "QtText.h"

namespace okb {

// ---- snapshot -------------------------------------------------------------

TDocumentSnapshot::TDocumentSnapshot(const QTextDocument& document)
    : document_(document), next_(document.firstBlock()) {
  // Each character takes one byte, and characterCount already has one for each block's end; the
  // block count adds the second byte of "\r\n". "ab" and "cd" on two lines need 6 + 2 = 8.
  bytes_.reserve(static_cast<std::size_t>(document.characterCount()) + document.blockCount());
}

// True means the copy is over, whether whole or stopped at a character that cp1251 lacks; false
// means the budget ran out and the next call goes on from next_.
bool TDocumentSnapshot::Step(int budgetMs) {
  QElapsedTimer timer;
  timer.start();
  const QTextBlock last = document_.lastBlock();
  int sinceLook = 0;
  while (next_.isValid()) {
    const QString text = next_.text();
    // The empty block after a trailing line break is not a line of the text.
    if (next_ == last && text.isEmpty()) break;
    qsizetype badIndex = 0;
    if (!ToCp1251(text, line_, &badIndex)) {
      representable_ = false;
      bad_.line = next_.blockNumber() + 1;
      bad_.column = static_cast<std::int32_t>(badIndex) + 1;
      return true;
    }
    bytes_ += line_;
    bytes_ += "\r\n";
    next_ = next_.next();
    // The clock is read once in 256 blocks, so a step may overrun its budget by up to that many.
    if (++sinceLook == 256) {
      sinceLook = 0;
      if (timer.elapsed() >= budgetMs) return !next_.isValid();
    }
  }
  next_ = QTextBlock();
  return true;
}

// ---- check ----------------------------------------------------------------

TLiveCheckResult CheckBytes(std::string_view bytes) {
  TLiveCheckResult result;
  result.report = CheckAndLint(bytes);
  // Copies of the result share one constant list, so passing it between threads and receivers does
  // not copy the warnings.
  result.warnings = std::make_shared<const std::vector<TLintWarning>>(std::move(result.report.warnings));
  result.report.warnings.clear();
  if (result.report.code == kDescriptionUnreadable) result.descriptionFault = DescriptionFaultReason(bytes);
  return result;
}

TLiveCheck::TLiveCheck(QTextDocument* document, QObject* parent) : QObject(parent), document_(document) {
  qRegisterMetaType<okb::TLiveCheckResult>();
  // Starting a single-shot timer again begins the pause anew, so a burst of typing leads to one
  // check after the last key.
  timer_.setSingleShot(true);
  timer_.setInterval(kPauseMs);
  connect(&timer_, &QTimer::timeout, this, &TLiveCheck::Start);
  slices_.setInterval(0);
  connect(&slices_, &QTimer::timeout, this, &TLiveCheck::CopySlice);
  connect(document_, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
    // A change of formats alone is no change of the text.
    if (removed != 0 || added != 0) Changed();
  });
}

TLiveCheck::~TLiveCheck() {
  if (!worker_.joinable()) return;
  worker_.request_stop();
  wake_.notify_all();
  // Joining here keeps the mutex and the job alive until the worker has left them; a check under
  // way is waited for.
  worker_.join();
}

void TLiveCheck::Changed() {
  ++generation_;
  // The half-made copy holds a position in the text as it was before the change, so it is thrown
  // away, not continued.
  snapshot_.reset();
  slices_.stop();
  timer_.start();
  emit Pending();
}

void TLiveCheck::CheckSoon() {
  ++generation_;
  snapshot_.reset();
  slices_.stop();
  timer_.start(0);
}

void TLiveCheck::Start() {
  // CheckSoon's start(0) also replaced the timer's interval; the usual pause is put back for the
  // next change.
  timer_.setInterval(kPauseMs);
  if (document_->characterCount() < largeText_) {
    TDocumentSnapshot snapshot(*document_);
    // This budget is about 12 days in milliseconds, so one step copies everything and its result
    // need not be looked at.
    snapshot.Step(1 << 30);
    TLiveCheckResult result;
    if (snapshot.Representable()) {
      result = CheckBytes(snapshot.Bytes());
    } else {
      result.representable = false;
      result.bad = snapshot.Bad();
    }
    emit Finished(result);
    return;
  }
  snapshot_ = std::make_unique<TDocumentSnapshot>(*document_);
  slices_.start();
}

void TLiveCheck::CopySlice() {
  // A slice short enough that a key pressed meanwhile is drawn at once.
  constexpr int kSliceMs = 8;
  if (!snapshot_ || !snapshot_->Step(kSliceMs)) return;
  slices_.stop();
  std::unique_ptr<TDocumentSnapshot> snapshot = std::move(snapshot_);
  if (!snapshot->Representable()) {
    TLiveCheckResult result;
    result.representable = false;
    result.bad = snapshot->Bad();
    emit Finished(result);
    return;
  }
  // The thread starts with the first large text and sleeps between checks.
  if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token stop) { Work(stop); });
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // There is one place for a job: a newer text replaces one the worker has not yet taken.
    jobBytes_ = std::move(snapshot->Bytes());
    jobGeneration_ = generation_;
  }
  wake_.notify_all();
}

void TLiveCheck::Work(std::stop_token stop) {
  for (;;) {
    std::string bytes;
    std::uint64_t generation = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A job generation of 0 means no job. The wait gives false only when a stop is asked for and
      // nothing is waiting.
      if (!wake_.wait(lock, stop, [this] { return jobGeneration_ != 0; })) return;
      bytes = std::move(jobBytes_);
      generation = jobGeneration_;
      jobGeneration_ = 0;
    }
    const TLiveCheckResult result = CheckBytes(bytes);
    if (stop.stop_requested()) return;
    // The queued call runs Deliver on this object's thread, so generation_ needs no lock.
    QMetaObject::invokeMethod(this, [this, generation, result] { Deliver(generation, result); },
                              Qt::QueuedConnection);
  }
}

void TLiveCheck::Deliver(std::uint64_t generation, const TLiveCheckResult& result) {
  // A result for a text changed since is dropped; the change has started
  // a check of its own.
  if (generation != generation_) return;
  emit Finished(result);
}

}  // namespace okb
