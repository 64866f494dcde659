// Arbitrary bytes as a knowledge base, plain and inside a protected container,
// then a short consultation on whatever loaded. Aborts on any NaN, on a
// probability outside 0..1 and when the protected copy loads differently.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Ostrel.h"
#include "ResultCodes.h"

namespace {

// Saving a protected file syncs it to disk; a memory file system keeps that
// cheap enough for many runs a second.
std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && *dir != '\0') return dir;
  if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return "/tmp";
}

std::string TempPath(const char* tag) {
  std::string pattern = TempFolder() + "/okb-fuzz-" + tag + "-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) std::abort();
  close(fd);
  return pattern;
}

struct Files {
  std::string plain = TempPath("plain");
  std::string wrapped = TempPath("wrapped");
  ~Files() {
    std::remove(plain.c_str());
    std::remove(wrapped.c_str());
  }
};

Files& TheFiles() {
  static Files files;
  return files;
}

bool WriteAll(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckModel(TOstrel& engine) {
  if (engine.Questions() == nullptr || engine.Hypotheses() == nullptr) return;
  for (auto* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    Check(std::isfinite(q->Significance) && q->Significance >= 0.0f);
  }
  for (auto* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    Check(std::isfinite(h->Probability) && h->Probability >= 0.0f && h->Probability <= 1.0f);
    Check(h->Rules.Count() > 0);
    for (TEvidence& e : h->Rules) {
      Check(e.Question != nullptr && engine.Questions()->FindByNumber(e.Question->Number) == e.Question);
    }
  }
}

// A small deterministic generator fed from the input, so that a crash input
// replays the same consultation.
struct Dice {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

void Consult(TOstrel& engine, Dice& dice) {
  if (engine.Questions() == nullptr) return;
  static const float kAnswers[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.1f, 0.99999f, 0.00001f};
  for (int round = 0; round < 40; ++round) {
    engine.Questions()->Sort(static_cast<int>(dice.Next() % 12));
    engine.Hypotheses()->Sort(static_cast<int>(dice.Next() % 6));
    if (dice.Next() % 8 == 0 && engine.Questions()->First != nullptr) {
      // Switch one evidence off or on again, as the window does.
      auto* q = engine.Questions()->ItemAt(static_cast<std::int32_t>(dice.Next() % 16));
      if (q != nullptr && q->State == Active) q->State = Nonactive;
      else if (q != nullptr && q->State == Nonactive) q->State = Active;
    }
    engine.SelectNextQuestion();
    if (engine.CurrentQuestion() == nullptr) break;
    const std::uint32_t pick = dice.Next();
    const float answer = pick % 3 == 0 ? static_cast<float>(dice.Next() % 1001) / 1000.0f : kAnswers[pick % 8];
    engine.ApplyAnswer(answer, (dice.Next() & 1) != 0);
    engine.UpdateSignificance();
    CheckModel(engine);
    if (dice.Next() % 6 == 0) {
      for (auto* s = engine.Steps()->FirstItem(); s != nullptr; s = TConsultationStepsList::NextOf(s)) {
        if (dice.Next() % 3 == 0) s->Kept = 0;
      }
      engine.WithdrawAnswers();
      CheckModel(engine);
    }
  }
  Check(engine.RestartConsultation() == 0);
  CheckModel(engine);
  Check(engine.Steps()->First == nullptr);
  for (auto* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    Check(h->Probability == h->Prior);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Files& files = TheFiles();
  if (!WriteAll(files.plain, data, size)) return 0;
  Dice dice{static_cast<std::uint32_t>(size) * 2654435761u};
  for (std::size_t i = 0; i < size && i < 64; ++i) dice.state = dice.state * 31u + data[i];

  TOstrel engine;
  const okb::TResult plainResult = engine.Load(files.plain.c_str(), nullptr);
  const std::int32_t plain = plainResult.code;
  const std::int32_t line = plainResult.line;
  const std::int32_t column = plainResult.column;
  if (plain == okb::kUnknownEvidence || plain == okb::kSyntaxFault) Check(line >= 1 && column >= 1);
  CheckModel(engine);
  if (plain == okb::kOk) Consult(engine, dice);

  // The same text in a protected container, with a read password or without,
  // loads exactly as the plain file did, into the engine that still holds the
  // plain base.
  const bool withReadPassword = (dice.Next() & 1) != 0;
  {
    TOstrelKNBFile writer;
    writer.SetMode(3);
    writer.SetContent(data, static_cast<std::uint32_t>(size));
    writer.SetReadPassword(withReadPassword ? "\xF7\xE8\xF2\xE0\xF2\xFC" : "");
    writer.SetEditPassword("edit");
    writer.Save(files.wrapped.c_str());
    if (writer.ErrorCode() != okb::kOk) return 0;
  }
  okb::TResult wrappedResult = engine.Load(files.wrapped.c_str(), nullptr);
  if (withReadPassword) {
    Check(wrappedResult.code == okb::kReadPasswordNeeded);
    Check(engine.Load(nullptr, "wrong").code == okb::kWrongPassword);
    wrappedResult = engine.Load(nullptr, "\xF7\xE8\xF2\xE0\xF2\xFC");
  }
  const std::int32_t wrapped = wrappedResult.code;
  const std::int32_t wrappedLine = wrappedResult.line;
  const std::int32_t wrappedColumn = wrappedResult.column;
  CheckModel(engine);
  if (plain == okb::kOk || plain == okb::kDescriptionUnreadable || plain == okb::kUnknownEvidence ||
      plain == okb::kSyntaxFault) {
    Check(wrapped == plain);
    if (plain == okb::kUnknownEvidence || plain == okb::kSyntaxFault) {
      Check(wrappedLine == line && wrappedColumn == column);
    }
  }
  if (wrapped == okb::kOk) Consult(engine, dice);
  return 0;
}
