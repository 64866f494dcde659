// Small knowledge bases for the engine tests, written to a private temporary
// folder that disappears with the fixture.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "Ostrel.h"
#include "ProtectedBase.h"
#include "TemporaryFolder.h"
#include "ResultMatchers.h"

namespace okbtest {

// Every line followed by CR LF.
inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// A base of about the given size: evidences, then outcomes of twenty entries
// each, in the forms authors write; the seed picks the numbers.
inline std::string LargeText(std::size_t bytes, const std::string& heading, int evidences,
                             std::uint32_t seed) {
  std::string text = heading + "\r\n\r\n";
  for (int i = 0; i < evidences; ++i) text += "Evidence " + std::to_string(i) + "?\r\n";
  text += "\r\n";
  std::uint32_t state = seed;
  auto next = [&state](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  for (int h = 0; text.size() < bytes; ++h) {
    text += "Outcome " + std::to_string(h) + ",0." + std::to_string(next(1000));
    for (int r = 0; r < 20; ++r) {
      text += "," + std::to_string(next(static_cast<std::uint32_t>(evidences))) + ",0." +
              std::to_string(next(100)) + "," +
              (next(8) == 0 ? std::string("1") : "0." + std::to_string(next(10)));
    }
    text += "\r\n";
  }
  return text;
}

using TempFolder = okb::test::TTemporaryFolder;

// Writes text to a file and loads it.
inline okb::TResult LoadText(TOstrel& engine, const TempFolder& folder, const std::string& text,
                             const char* password = nullptr) {
  return engine.Load(folder.Write("base.okb", text).c_str(), password);
}

// The small base of the language description, line by line.
inline std::vector<std::string> SampleLines() {
  return {"Sample base", "", "First question", "Second question", "",
          "H1,0.3,0,0.9,0.2,1,0.7,0.4", "H2,0.5,1,0.4,0.3"};
}

inline std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

inline TQuestion* QuestionAt(TOstrel& engine, std::int32_t index) { return engine.Questions()->ItemAt(index); }
inline THypotheses* OutcomeAt(TOstrel& engine, std::int32_t index) { return engine.Hypotheses()->ItemAt(index); }

// Writes text as a protected container with the edit password "edit" (and a
// read password when one is given), as the editor saves it; the file's path.
inline std::string WriteProtected(const TempFolder& folder, const std::string& text,
                                  const char* readPassword = nullptr) {
  const std::string file = folder.Path("protected.okb");
  EXPECT_TRUE(okb::test::WriteProtected(file, text, "edit", readPassword));
  return file;
}

// Everything a load decides, as one text to compare: result, position, the
// file's reading state and the whole model, numbers bit for bit.
inline std::string LoadOutcome(TOstrel& engine, const okb::TResult& r) {
  std::string out = std::to_string(r.code) + " " + std::to_string(r.line) + ":" + std::to_string(r.column) +
                    " pos " + std::to_string(engine.File().Position()) + " err " +
                    std::to_string(engine.File().ErrorCode()) + "\n" + engine.Description() + "|" +
                    std::to_string(engine.DescriptionLines()) + "\n";
  if (engine.Questions() == nullptr) return out + "no model\n";
  char number[96];
  for (auto* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    std::snprintf(number, sizeof number, " %d %a %d\n", q->Number, static_cast<double>(q->Significance),
                  static_cast<int>(q->State));
    out += q->Text + number;
  }
  for (auto* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    std::snprintf(number, sizeof number, " %a %a %d %d\n", static_cast<double>(h->Prior),
                  static_cast<double>(h->Probability), h->Remaining, h->RemainingAtStart);
    out += h->Name + number;
    for (TEvidence& e : h->Rules) {
      std::snprintf(number, sizeof number, "  %a %a %d\n", static_cast<double>(e.ProbIfTrue),
                    static_cast<double>(e.ProbIfFalse),
                    e.Question == nullptr ? -1 : e.Question->Number);
      out += number;
    }
  }
  return out;
}


}  // namespace okbtest
