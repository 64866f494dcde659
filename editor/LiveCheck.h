// The editor's live check: after a pause in typing the text is loaded by the
// engine's loader from memory and linted, and the result is handed to the
// window. A large text is copied from the document in short slices between
// events and loaded on a thread of its own, so the window never waits for
// it. It never changes the text, its undo history or its modified flag.
#pragma once

#include <QObject>
#include <QString>
#include <QTextBlock>
#include <QTimer>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EditorText.h"
#include "KnowledgeBaseLint.h"

class QTextDocument;

namespace okb {

struct TLiveCheckResult {
  // False when a character cannot be written in Windows-1251; bad then
  // tells where, and nothing was loaded.
  bool representable = true;
  TTextPosition bad;
  // The loader's result; its warnings are moved to warnings, which the
  // window's list shares rather than copies (a large base has many).
  TLintReport report;
  std::shared_ptr<const std::vector<TLintWarning>> warnings = std::make_shared<std::vector<TLintWarning>>();
  // For the loader's code 1, what keeps the description from being read.
  std::string descriptionFault;
};

// The document's text as the check takes it (every line followed by CR LF,
// see DocumentToCp1251), copied a slice of lines at a time.
class TDocumentSnapshot {
 public:
  explicit TDocumentSnapshot(const QTextDocument& document);
  // Copies lines for about budgetMs; true when the whole text is copied (or
  // a character that Windows-1251 lacks was met: see Representable).
  bool Step(int budgetMs);
  bool Representable() const { return representable_; }
  const TTextPosition& Bad() const { return bad_; }
  std::string& Bytes() { return bytes_; }

 private:
  const QTextDocument& document_;
  QTextBlock next_;
  std::string bytes_;
  std::string line_;
  bool representable_ = true;
  TTextPosition bad_;
};

class TLiveCheck : public QObject {
  Q_OBJECT

 public:
  // document must outlive this object.
  explicit TLiveCheck(QTextDocument* document, QObject* parent = nullptr);
  ~TLiveCheck() override;

  // The pause after the last change before the check runs.
  static constexpr int kPauseMs = 500;
  // From this many characters on, the text is copied in slices and loaded on
  // the check's thread. The bound is the program's own; tests and the
  // editor's benchmark move it to take either path on a small text.
  void SetLargeTextForTests(int characters) { largeText_ = characters; }

  // Checks now, skipping the pause (a load, a test).
  void CheckSoon();

 signals:
  // The result for the text as it stands: no change came in between.
  void Finished(const okb::TLiveCheckResult& result);
  // The text changed: the last result no longer holds until Finished.
  void Pending();

 private:
  void Changed();
  void Start();
  void CopySlice();
  void Deliver(std::uint64_t generation, const TLiveCheckResult& result);
  void Work(std::stop_token stop);

  QTextDocument* document_;
  QTimer timer_;
  QTimer slices_;
  std::unique_ptr<TDocumentSnapshot> snapshot_;
  int largeText_ = 256 * 1024;
  std::uint64_t generation_ = 1;  // of the text; every change counts

  // The job for the thread: the latest text replaces one not yet started.
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::string jobBytes_;
  std::uint64_t jobGeneration_ = 0;
  std::jthread worker_;
};

// One check of bytes, as the thread and a small text run it.
TLiveCheckResult CheckBytes(std::string_view bytes);

}  // namespace okb

Q_DECLARE_METATYPE(okb::TLiveCheckResult)
