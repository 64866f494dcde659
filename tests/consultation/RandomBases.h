// Random knowledge bases for the consultation's property tests.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "CFormat.h"

namespace okb::test {

// The lines of a random base: a description, evidences "Свидетельство e",
// outcomes "Исход h" with a prior from unit; keep(e) draws whether the
// outcome gets a rule on evidence e. The draws come in the text's order, so
// a seed gives the same base every run.
template <class Random, class Keep>
std::vector<std::string> RandomBaseLines(Random& random, std::uniform_real_distribution<double>& unit,
                                         int evidences, int outcomes, Keep&& keep) {
  std::vector<std::string> lines = {"Случайная", ""};
  for (int e = 0; e < evidences; ++e) lines.push_back("Свидетельство " + std::to_string(e));
  lines.emplace_back();
  for (int h = 0; h < outcomes; ++h) {
    std::string line = "Исход " + std::to_string(h) + FormatC(",%.3f", unit(random));
    for (int e = 0; e < evidences; ++e) {
      if (keep(e)) line += FormatC(",%d,%.3f,%.3f", e, unit(random), unit(random));
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace okb::test
