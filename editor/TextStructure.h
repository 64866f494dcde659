// The sections of the knowledge-base text in the editor's document, kept up
// to date as the text changes: which lines are the description, the
// evidences (with their numbers) and the outcomes, and the fields of an
// outcome line. The colouring, the line-number gutter and the evidence
// lookup read it; it never changes the document. Widget-free.
#pragma once

#include <QObject>
#include <QString>
#include <QTextBlock>
#include <cstdint>
#include <vector>

class QTextDocument;

namespace okb {

enum class TLineRole { Description, Separator, Evidence, Outcome, AfterText };

// One field of an outcome line, without its comma.
enum class TFieldKind { Name, Prior, EvidenceNumber, IfTrue, IfFalse };
struct TFieldSpan {
  int start = 0;  // in the line, 0-based
  int length = 0;
  TFieldKind kind = TFieldKind::Name;
};

// The fields of an outcome line, as the loader splits it: at commas, and a
// control character ends the outcome, the next one beginning behind it.
std::vector<TFieldSpan> OutcomeFields(const QString& line);

// The evidence number an evidence-number field reads as (as the loader reads
// it: blanks, a sign, digits), or -1 when it names none of count evidences.
std::int32_t EvidenceNumberOf(const QString& field, std::int32_t count);

class TTextStructure : public QObject {
  Q_OBJECT

 public:
  // document must outlive this object.
  explicit TTextStructure(QTextDocument* document, QObject* parent = nullptr);

  TLineRole Role(const QTextBlock& block) const;
  // The number of the evidence on an evidence line, else -1.
  std::int32_t EvidenceNumber(const QTextBlock& block) const;
  std::int32_t EvidenceCount() const;
  // The line of evidence number, or an invalid block.
  QTextBlock EvidenceBlock(std::int32_t number) const;
  // The outcome field at a position of a line, or none (false).
  bool FieldAt(const QTextBlock& block, int positionInBlock, TFieldSpan& field) const;

  // Changes whenever a line may have changed its role.
  std::uint64_t Generation() const { return generation_; }

 signals:
  // The sections moved: the roles of lines after the change differ.
  void SectionsChanged();

 private:
  void Rescan();
  void ContentsChange(int position, int removed, int added);

  QTextDocument* document_;
  // Block numbers of the empty lines that end the description and the
  // evidences; -1 when the text has none.
  int descriptionEnd_ = -1;
  int evidencesEnd_ = -1;
  int stableFrom_ = 0;  // a change from here on moves neither
  std::uint64_t generation_ = 1;
};

}  // namespace okb
