/*
 * Divides the document into sections at its first two empty lines and answers questions about
 * single lines from those two block numbers. A change triggers a rescan from the top unless it
 * lies behind the second empty line, and listeners are told only when one of the numbers moved.
 * Nothing is stored per line: roles, evidence numbers and outcome fields are worked out on each
 * call.
 */
#include "TextStructure.h"

#include <QTextDocument>

namespace okb {

std::vector<TFieldSpan> OutcomeFields(const QString& line) {
  std::vector<TFieldSpan> fields;
  int index = 0;  // of the field in its outcome
  int start = 0;
  const int size = static_cast<int>(line.size());
  // Runs one step past the last character, so the end of the line closes the final field as a
  // comma would.
  for (int i = 0; i <= size; ++i) {
    const bool end = i == size;
    const char16_t c = end ? u'\0' : line[i].unicode();
    if (!end && c != u',' && c >= 32) continue;
    TFieldSpan span;
    span.start = start;
    span.length = i - start;
    // After name and prior the fields repeat in threes, which relies on the order of the enum:
    // index 5 gives (5 - 2) % 3 = 0, an evidence number again.
    span.kind = index == 0   ? TFieldKind::Name
                : index == 1 ? TFieldKind::Prior
                             : static_cast<TFieldKind>(static_cast<int>(TFieldKind::EvidenceNumber) + (index - 2) % 3);
    // An empty field is left out but still counted, so in "A,,3" the 3 is an evidence number, not
    // the prior.
    if (span.length > 0 || span.kind == TFieldKind::Name) fields.push_back(span);
    ++index;
    if (!end && c < 32) index = 0;
    start = i + 1;
  }
  return fields;
}

std::int32_t EvidenceNumberOf(const QString& field, std::int32_t count) {
  int i = 0;
  while (i < field.size() && field[i] == u' ') ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == u'+' || field[i] == u'-')) negative = field[i++] == u'-';
  std::int64_t value = 0;
  bool digits = false;
  // Stops once the value exceeds count, so a long run of digits cannot overflow: with count 5,
  // "1234" stops at 12 and gives -1.
  while (i < field.size() && field[i] >= u'0' && field[i] <= u'9' && value < count + 1LL) {
    value = value * 10 + (field[i++].unicode() - u'0');
    digits = true;
  }
  if (negative && value != 0) return -1;
  // No digits reads as 0, as the loader's conversion gives it.
  if (!digits) value = 0;
  return value < count ? static_cast<std::int32_t>(value) : -1;
}

TTextStructure::TTextStructure(QTextDocument* document, QObject* parent) : QObject(parent), document_(document) {
  connect(document_, &QTextDocument::contentsChange, this, &TTextStructure::ContentsChange);
  Rescan();
}

void TTextStructure::ContentsChange(int position, int, int) {
  // Only valid once both empty lines are known; until then any change can create one.
  if (evidencesEnd_ >= 0 && position >= stableFrom_) return;
  const int description = descriptionEnd_;
  const int evidences = evidencesEnd_;
  Rescan();
  if (description != descriptionEnd_ || evidences != evidencesEnd_) {
    ++generation_;
    emit SectionsChanged();
  }
}

void TTextStructure::Rescan() {
  descriptionEnd_ = -1;
  evidencesEnd_ = -1;
  stableFrom_ = 0;
  const QTextBlock last = document_->lastBlock();
  // The last block is never taken as a separator, even when empty. For the lines "D", "", "E", "",
  // "O" the ends are blocks 1 and 3, and stableFrom_ is 5 + 1 = 6.
  for (QTextBlock block = document_->firstBlock(); block.isValid() && block != last; block = block.next()) {
    if (block.length() != 1) continue;
    if (descriptionEnd_ < 0) {
      descriptionEnd_ = block.blockNumber();
    } else {
      evidencesEnd_ = block.blockNumber();
      stableFrom_ = block.position() + block.length();
      return;
    }
  }
}

TLineRole TTextStructure::Role(const QTextBlock& block) const {
  const int n = block.blockNumber();
  if (block == document_->lastBlock() && block.length() == 1 && n > 0) return TLineRole::AfterText;
  if (descriptionEnd_ < 0 || n < descriptionEnd_) return TLineRole::Description;
  // A missing second separator is -1, which matches no block of the document, so the lines after
  // the first one count as evidences.
  if (n == descriptionEnd_ || n == evidencesEnd_) return TLineRole::Separator;
  if (evidencesEnd_ < 0 || n < evidencesEnd_) return TLineRole::Evidence;
  return TLineRole::Outcome;
}

std::int32_t TTextStructure::EvidenceNumber(const QTextBlock& block) const {
  // Evidences are numbered from 0: with the separator at block 4, block 5 gives 5 - 4 - 1 = 0.
  return Role(block) == TLineRole::Evidence ? block.blockNumber() - descriptionEnd_ - 1 : -1;
}

std::int32_t TTextStructure::EvidenceCount() const {
  if (descriptionEnd_ < 0) return 0;
  // Without the empty line that ends them, the evidences run to the text's
  // end, which an empty last block (after a final line break) is not part of.
  const QTextBlock last = document_->lastBlock();
  const int end = evidencesEnd_ >= 0                      ? evidencesEnd_
                  : last.length() == 1 && last.blockNumber() > 0 ? last.blockNumber()
                                                                 : document_->blockCount();
  return end - descriptionEnd_ - 1;
}

QTextBlock TTextStructure::EvidenceBlock(std::int32_t number) const {
  if (number < 0 || number >= EvidenceCount()) return {};
  return document_->findBlockByNumber(descriptionEnd_ + 1 + number);
}

bool TTextStructure::FieldAt(const QTextBlock& block, int positionInBlock, TFieldSpan& field) const {
  if (Role(block) != TLineRole::Outcome) return false;
  for (const TFieldSpan& span : OutcomeFields(block.text())) {
    // Both ends count, so a caret just before a comma still belongs to the field on its left: in
    // "A,5" the name covers 0 to 1 and the prior 2 to 3.
    if (positionInBlock >= span.start && positionInBlock <= span.start + span.length) {
      field = span;
      return true;
    }
  }
  return false;
}

}  // namespace okb
