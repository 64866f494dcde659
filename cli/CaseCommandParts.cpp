/*
 * Turns option texts into batch options, reads files whole under a size limit and writes reports,
 * for the commands that work on case files. Option faults go through the caller's usage function,
 * so the message carries that command's own help line and its status comes back as the result. To
 * name a rule's place in a message, a plain base is scanned once into a table of text places by
 * outcome and entry, and the function handed back looks each place up there.
 */
#include "CaseCommandParts.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "AtomicFile.h"
#include "BatchReport.h"
#include "FileReasons.h"
#include "KnowledgeBaseOutline.h"

namespace okb::cli::cases {

namespace {

// Where the two probabilities of each rule entry of a plain base stand, by
// outcome and entry.
class TEntryPlaces : public TOutlineVisitor {
 public:
  struct TEntry {
    TTextPlace ifTrue;
    TTextPlace ifFalse;
  };
  void Outcome(const TOutlineOutcome& o) override {
    // Each outcome adds one list, even an empty one, so that an index into outcomes_ stays the
    // outcome's number in the order of the scan.
    std::vector<TEntry> places;
    for (const TOutlineEntry& e : o.entries) places.push_back({e.ifTrue.place, e.ifFalse.place});
    outcomes_.push_back(std::move(places));
  }
  const std::vector<std::vector<TEntry>>& Outcomes() const { return outcomes_; }

 private:
  std::vector<std::vector<TEntry>> outcomes_;
};

}  // namespace

// An option given with an empty value yields an empty text, which the caller can tell from nullopt
// for an option not given.
std::optional<std::string> Value(const std::map<std::string, std::string>& values, const std::string& name) {
  const auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

bool ParseNumber(const std::string& text, double& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars takes a leading minus but no plus, so the plus is stepped over: "+5" reads as 5.
  if (begin != end && *begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // "5x" fails because ptr stops before the end, and isfinite turns away "inf" and "nan", which
  // from_chars accepts. value may have been written even when the result is false.
  return ec == std::errc() && ptr == end && begin != end && std::isfinite(value);
}

// "dir/base.txt" gives "base.txt"; a path that ends in a slash gives an empty name.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWith(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  // Only this copy is lowered: "R.CSV" ends with ".csv", but a tail with capitals would match
  // nothing.
  std::string end = text.substr(text.size() - tail.size());
  for (char& c : end) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return end == tail;
}

bool ReadCases(const std::string& path, TCaseFile& file) {
  const TCaseFileResult fault = ReadCaseFile(path, file);
  if (fault.Ok()) return true;
  std::cerr << "okb: файл случаев «" << path << "»: " << ShownControls(fault.Text()) << '\n';
  return false;
}

// The options a batch and a cross-validation share; nullopt when they are
// right, else the exit status after the message.
std::optional<int> ParseBatchOptions(const std::map<std::string, std::string>& values, TBatchOptions& options,
                                     const std::function<int(const std::string&)>& usage) {
  // Comes before the options are read, so that the ends of --scale are laid over the defaults and
  // not overwritten by them.
  SetDefaultPreferences(options.preferences);
  if (const auto method = Value(values, "--method")) {
    if (*method == "cf") {
      options.method = TCaseMethod::Certainty;
    } else if (*method == "p") {
      options.method = TCaseMethod::Probability;
    } else {
      return usage("--method принимает cf или p, а не «" + *method + "»");
    }
  }
  if (const auto missing = Value(values, "--missing")) {
    if (*missing == "skip") {
      options.missingUnknown = false;
    } else if (*missing == "unknown") {
      options.missingUnknown = true;
    } else {
      return usage("--missing принимает skip или unknown, а не «" + *missing + "»");
    }
  }
  if (const auto reliable = Value(values, "--reliable")) {
    double value = 0;
    if (!ParseNumber(*reliable, value) || value < 0 || value > 1) {
      return usage("--reliable ждёт вероятность от 0 до 1, а не «" + *reliable + "»");
    }
    options.reliable = static_cast<float>(value);
  }
  if (const auto scale = Value(values, "--scale")) {
    const std::size_t comma = scale->find(',');
    double no = 0;
    double yes = 0;
    // Split at the first comma: "-5,5" gives -5 and 5, while "-5,5,1" fails because "5,1" is not
    // one number. 1e39 is finite as a double but not as the float the preferences hold, hence the
    // second test of each end.
    if (comma == std::string::npos || !ParseNumber(scale->substr(0, comma), no) ||
        !ParseNumber(scale->substr(comma + 1), yes) || !std::isfinite(static_cast<float>(no)) ||
        !std::isfinite(static_cast<float>(yes))) {
      return usage("--scale ждёт два числа через запятую, например --scale=-5,5");
    }
    // Compared as the consultation holds them: ends apart only below a float's
    // precision are one end.
    if (static_cast<float>(no) == static_cast<float>(yes)) return usage("концы шкалы --scale должны различаться");
    options.preferences.responseNo = static_cast<float>(no);
    options.preferences.responseYes = static_cast<float>(yes);
  }
  if (const auto threads = Value(values, "--threads")) {
    double value = 0;
    // "4" and "4.0" pass and "2.5" fails on floor; the upper bound also keeps the cast to unsigned
    // in range.
    if (!ParseNumber(*threads, value) || value < 1 || value > 1024 || value != std::floor(value)) {
      return usage("--threads ждёт целое число от 1, а не «" + *threads + "»");
    }
    options.threads = static_cast<unsigned>(value);
  }
  return std::nullopt;
}

// The whole of a file no larger than limit; false with errno-like reason.
bool ReadBounded(const std::string& path, std::size_t limit, std::string& bytes, std::string& reason) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    reason = ReadFailureReason(path, errno);
    return false;
  }
  // Tested before the file is opened, because opening a named pipe would wait for a writer. stat
  // follows links, so a link to a regular file passes.
  if (!S_ISREG(info.st_mode)) {
    reason = "это не обычный файл";
    return false;
  }
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    // The shift gives whole mebibytes: a limit of 67108864 is shown as 64.
    reason = "файл больше " + std::to_string(limit >> 20) + " МБ";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = ReadFailureReason(path, errno);
    return false;
  }
  std::string text;
  text.resize(static_cast<std::size_t>(info.st_size));
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // The file may have shrunk since stat, so the text is cut to what was really read; bytes added
  // since then are not read, which keeps the limit.
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) {
    reason = "ошибка чтения";
    return false;
  }
  // bytes changes only on success; after a failure the caller still has its old contents.
  bytes = std::move(text);
  return true;
}

// "FILE:LINE:COLUMN" of an entry of the base at path when it is plain text
// (a protected one keeps its places to itself: an empty text then).
std::function<std::string(const TDisagreement&)> EntryPlaces(const std::string& path) {
  std::string bytes;
  std::string reason;
  // Shared, so that the returned function and its copies keep the table after this call ends. When
  // the file cannot be read, is over the limit or is protected, the table stays empty and every
  // lookup gives an empty text.
  auto places = std::make_shared<TEntryPlaces>();
  // A protected file opens with a control byte other than CR.
  if (ReadBounded(path, kCaseFileLimit, bytes, reason) && !bytes.empty() &&
      (static_cast<unsigned char>(bytes[0]) >= 32 || bytes[0] == '\r')) {
    ScanKnowledgeBase(bytes, *places);
  }
  return [places, path](const TDisagreement& d) -> std::string {
    const auto& all = places->Outcomes();
    if (d.outcome < 0 || static_cast<std::size_t>(d.outcome) >= all.size()) return {};
    const auto& entries = all[static_cast<std::size_t>(d.outcome)];
    if (d.entry < 0 || static_cast<std::size_t>(d.entry) >= entries.size()) return {};
    const TTextPlace& p = d.ifTrue ? entries[static_cast<std::size_t>(d.entry)].ifTrue
                                   : entries[static_cast<std::size_t>(d.entry)].ifFalse;
    return path + ":" + std::to_string(p.line) + ":" + std::to_string(p.column);
  };
}

// The section put into a page before its end.
std::string WithSection(std::string page, const std::string& section) {
  // The last "</body>" counts, so the same letters earlier in the page do no harm; a page without
  // one gets the section at its end.
  const std::size_t end = page.rfind("</body>");
  page.insert(end == std::string::npos ? page.size() : end, section);
  return page;
}

bool WriteReport(const std::string& path, const std::string& text) {
  int writeError = 0;
  if (WriteFileAtomically(path, text.data(), text.size(), &writeError) == 0) return true;
  std::cerr << "okb: не удалось записать отчёт в файл «" << path << "»: " << FileErrorReasonUtf8(writeError)
            << "; прежний файл не изменён\n";
  return false;
}


}  // namespace okb::cli::cases
