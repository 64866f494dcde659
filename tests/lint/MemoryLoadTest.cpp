/*
 * Runs one table of sound and faulty knowledge-base texts through different readers and demands
 * that they agree. Texts() builds the table. The first test loads each text from memory and from a
 * file of the same bytes, then compares result codes, fault positions and counts. The second
 * compares the loader with ScanKnowledgeBase, whose outcomes TCollect gathers in order, down to
 * the single probabilities. What a text should give is taken from the other reader, not from
 * constants, so a new text needs only a label and its bytes.
 */
#include "MemoryLoad.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "KnowledgeBaseOutline.h"
#include "Ostrel.h"
#include "ResultCodes.h"
#include "TemporaryFolder.h"

namespace okb {
namespace {

struct Case {
  const char* what;
  std::string bytes;
};

// A description, an empty line, three evidences and another empty line, so that an outcome line
// can follow directly. Evidences count from 0: the numbers 0 to 2 exist here, and 3 is the first
// unknown one.
const std::string kHead = "Base\r\n\r\nFirst\r\nSecond\r\nThird\r\n\r\n";

// Faulty and sound texts at every stage the loader can stop.
std::vector<Case> Texts() {
  // An outcome line holds a name, a prior and then triples of evidence number, P(E|H) and P(E|not
  // H). In the first text H1 has the prior 0.3 and the triples 0,0.9,0.2 and 1,0.7,0.4. That text
  // must stay first and sound, because the file test takes front() and expects its two outcomes.
  return {
      {"sound", kHead + "H1,0.3,0,0.9,0.2,1,0.7,0.4\r\nH2,0.5,2,0.4,0.3\r\n"},
      {"sound, no final line end", kHead + "H1,0.3,0,0.9,0.2"},
      {"empty", ""},
      {"a tab first", "\tBase\r\n\r\nFirst\r\n\r\nH1,0.3,0,0.9,0.2\r\n"},
      {"LF line ends", "Base\n\nFirst\n\nH1,0.3,0,0.9,0.2\n"},
      {"description without its end", "Base\r\nmore"},
      {"description too long", std::string(10238, 'd') + "\r\n\r\nE\r\n\r\nH,0.5,0,0.9,0.2\r\n"},
      {"evidence of 1,023 characters", "B\r\n\r\n" + std::string(1023, 'e') + "\r\n\r\nH,0.5,0,0.9,0.2\r\n"},
      {"tab in an evidence", "B\r\n\r\nFirst\tx\r\n\r\nH,0.5,0,0.9,0.2\r\n"},
      {"ends after the evidences", kHead},
      {"ends after the prior's comma", kHead + "H1,0.3,"},
      {"prior without a comma", kHead + "H1,0.3\r\n"},
      {"prior of 1.5", kHead + "H1,1.5,0,0.9,0.2\r\n"},
      {"evidence 3 of three", kHead + "H1,0.3,0,0.9,0.2,3,0.7,0.4\r\n"},
      {"evidence -1", kHead + "H1,0.3,-1,0.9,0.2\r\n"},
      {"empty evidence number", kHead + "H1,0.3,,0.9,0.2\r\n"},
      {"empty P(E|not H)", kHead + "H1,0.3,0,0.9,\r\n"},
      {"P(E|H) above 1", kHead + "H1,0.3,0,1.2,0.2\r\n"},
      {"empty line after the last outcome", kHead + "H1,0.3,0,0.9,0.2\r\n\r\n"},
      {"empty line between outcomes", kHead + "H1,0.3,0,0.9,0.2\r\n\r\nH2,0.3,0,0.9,0.2\r\n"},
      {"CR as the last byte", kHead + "H1,0.3,0,0.9,0.2\r"},
      {"field of 1,024 characters", kHead + "H1,0.3,0,0.9," + std::string(1024, '2') + "\r\n"},
      {"name of 1,024 characters", kHead + std::string(1024, 'n') + ",0.3,0,0.9,0.2\r\n"},
      {"tab inside an outcome line", kHead + "H1,0.3,0,0.9,0.2\tH2,0.4,1,0.7,0.1\r\n"},
  };
}

class TFileOfBytes {
 public:
  explicit TFileOfBytes(const std::string& bytes) : path_(folder_.Write("base.okb", bytes)) {
    EXPECT_TRUE(folder_.Made());
  }
  const char* Path() const { return path_.c_str(); }

 private:
  // Must stay above path_: members are built in this order, and path_ is set by writing through
  // folder_.
  okb::test::TTemporaryFolder folder_;
  std::string path_;
};

// One engine takes every text from memory in turn, as the editor's live
// check does; each file load runs in an engine of its own.
TEST(MemoryLoadTest, AgreesWithLoadingAFileOfTheSameBytes) {
  TOstrel memory;
  for (const Case& c : Texts()) {
    SCOPED_TRACE(c.what);
    TOstrel fromFile;
    const TFileOfBytes file(c.bytes);
    const TResult fileResult = fromFile.Load(file.Path(), nullptr);
    const std::int32_t expected = fileResult.code;
    // The engine still carries whatever the previous text left in it, so a load that did not start
    // afresh would differ from the new engine's result.
    const TResult result = LoadKnowledgeBaseText(memory, c.bytes);
    const std::int32_t code = result.code;
    EXPECT_EQ(code, expected);
    // Position and kind are compared for these two codes only; for the others the code alone has
    // to agree.
    if (expected == kUnknownEvidence || expected == kSyntaxFault) {
      EXPECT_EQ(result.line, fileResult.line);
      EXPECT_EQ(result.column, fileResult.column);
      EXPECT_EQ(result.fault.kind, fileResult.fault.kind);
    }
    if (expected == kOk) {
      EXPECT_EQ(memory.Questions()->Count(), fromFile.Questions()->Count());
      EXPECT_EQ(memory.Hypotheses()->Count(), fromFile.Hypotheses()->Count());
    }
  }
  // The engine still loads a file after texts from memory.
  TFileOfBytes file(Texts().front().bytes);
  EXPECT_EQ(memory.Load(file.Path(), nullptr).code, kOk);
  EXPECT_EQ(memory.Hypotheses()->Count(), 2u);
}

class TCollect : public TOutlineVisitor {
 public:
  void Outcome(const TOutlineOutcome& outcome) override { outcomes.push_back(outcome); }
  std::vector<TOutlineOutcome> outcomes;
};

// The outline takes a text as the loader does: it refuses what the loader
// refuses, and reads the same numbers from what it accepts.
TEST(KnowledgeBaseOutlineTest, ReadsWhatTheLoaderReads) {
  std::vector<Case> texts = Texts();
  // Odd number forms: leading blanks, exponents, signs, trailing text.
  texts.push_back({"number forms", kHead + "H1, 3e-1,+2,  .9x,0.2 ,0,1e0,0\r\nH2,0.5,1abc,0.4,.3\r\n"});
  for (const Case& c : texts) {
    SCOPED_TRACE(c.what);
    if (c.bytes.empty() || c.bytes[0] == '\t') continue;  // the container's, not the loader's
    TOstrel engine;
    const std::int32_t code = LoadKnowledgeBaseText(engine, c.bytes).code;
    TCollect collect;
    const bool scanned = ScanKnowledgeBase(c.bytes, collect);
    EXPECT_EQ(scanned, code == kOk);
    if (code != kOk) continue;
    // Fatal, because the loop below indexes collect.outcomes in step with the engine's list and
    // would run past its end if the counts differed.
    ASSERT_EQ(collect.outcomes.size(), engine.Hypotheses()->Count());
    std::size_t i = 0;
    for (THypotheses* h = engine.Hypotheses()->FirstItem(); h; h = THypothesesList::NextOf(h), ++i) {
      const TOutlineOutcome& o = collect.outcomes[i];
      EXPECT_EQ(std::string(o.nameText), h->Name);
      // Compared without a tolerance: both readers must turn the same characters into the same
      // number.
      EXPECT_EQ(o.priorValue, h->Prior);
      ASSERT_EQ(o.entries.size(), h->Rules.Count());
      std::size_t k = 0;
      for (const TEvidence& e : h->Rules) {
        EXPECT_EQ(o.entries[k].evidence, e.Question->Number);
        EXPECT_EQ(o.entries[k].probIfTrue, e.ProbIfTrue);
        EXPECT_EQ(o.entries[k].probIfFalse, e.ProbIfFalse);
        ++k;
      }
    }
  }
}

}  // namespace
}  // namespace okb
