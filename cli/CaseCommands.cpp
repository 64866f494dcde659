#include "CaseCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>

#include "AtomicFile.h"
#include "BatchReport.h"
#include "BatchRun.h"
#include "CaseFile.h"
#include "CaseReplay.h"
#include "Cp1251.h"
#include "FileIdentity.h"
#include "FileReasons.h"
#include "Okb.h"

namespace okb::cli {

const char kBatchHelp[] =
    "Использование: okb batch БАЗА СЛУЧАИ [ПАРАМЕТРЫ]\n"
    "\n"
    "Проводит консультацию по каждому случаю файла СЛУЧАИ (CSV: столбец case, столбцы\n"
    "свидетельств №N, по желанию outcome, method, off) в порядке самой системы: задаётся\n"
    "самое значимое открытое свидетельство, ответом служит ячейка случая. Для каждого\n"
    "случая выводит лучший исход и его вероятность, вероятность и место истинного исхода\n"
    "(столбец outcome) и после скольких ответов он стал надёжным; в конце — долю случаев\n"
    "с истинным исходом на первом месте и среди первых трёх, оценку Брайера и\n"
    "логарифмическую потерю истинных исходов, среднее число ответов и таблицу ошибок.\n"
    "\n"
    "  --method cf|p          способ ответа для случаев без столбца method (по умолчанию cf)\n"
    "  --scale=НЕТ,ДА         шкала коэффициентов уверенности (по умолчанию -5,5)\n"
    "  --missing skip|unknown свидетельство, которого нет в случае, пропустить (отключить,\n"
    "                         по умолчанию) или ответить «не знаю»\n"
    "  --reliable P           вероятность, с которой исход считается надёжным (по умолчанию 1)\n"
    "  --report Ф.csv|Ф.html  записать отчёт ещё и в файл: таблицу CSV или страницу HTML\n"
    "  --threads N            число потоков (по умолчанию — по числу доступных процессоров,\n"
    "                         когда случаев много; у каждого потока своя копия базы, поэтому\n"
    "                         для большой базы потоков меньше)\n"
    "  --read-password-file Ф   пароль на чтение базы из первой строки файла Ф\n"
    "\n"
    "Код завершения: 0 — проведены все случаи; 1 — некоторые случаи отвергнуты (каждый\n"
    "назван) или файл не удалось прочитать; 2 — ошибка в командной строке.\n";

namespace {

int Usage(const std::string& message) {
  std::cerr << "okb: " << message << "\nСправка: okb batch --help\n";
  return kExitUsage;
}

std::optional<std::string> Value(const std::map<std::string, std::string>& values, const std::string& name) {
  const auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

bool ParseNumber(const std::string& text, double& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && begin != end && std::isfinite(value);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWith(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  std::string end = text.substr(text.size() - tail.size());
  for (char& c : end) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return end == tail;
}

bool ReadCases(const std::string& path, TCaseFile& file) {
  TCaseFault fault;
  if (ReadCaseFile(path, file, fault)) return true;
  std::cerr << "okb: файл случаев «" << path << "»: " << fault.Text() << '\n';
  return false;
}

}  // namespace

int BatchCommand(const std::vector<std::string>& positional, const std::map<std::string, std::string>& values,
                 const std::map<std::string, bool>&, const TBaseLoader& load) {
  if (positional.size() != 2) return Usage("нужны имена файлов БАЗА и СЛУЧАИ");
  const std::string& basePath = positional[0];
  const std::string& casesPath = positional[1];
  TBatchOptions options;
  SetDefaultPreferences(options.preferences);
  if (const auto method = Value(values, "--method")) {
    if (*method == "cf") {
      options.method = TCaseMethod::Certainty;
    } else if (*method == "p") {
      options.method = TCaseMethod::Probability;
    } else {
      return Usage("--method принимает cf или p, а не «" + *method + "»");
    }
  }
  if (const auto missing = Value(values, "--missing")) {
    if (*missing == "skip") {
      options.missingUnknown = false;
    } else if (*missing == "unknown") {
      options.missingUnknown = true;
    } else {
      return Usage("--missing принимает skip или unknown, а не «" + *missing + "»");
    }
  }
  if (const auto reliable = Value(values, "--reliable")) {
    double value = 0;
    if (!ParseNumber(*reliable, value) || value < 0 || value > 1) {
      return Usage("--reliable ждёт вероятность от 0 до 1, а не «" + *reliable + "»");
    }
    options.reliable = static_cast<float>(value);
  }
  if (const auto scale = Value(values, "--scale")) {
    const std::size_t comma = scale->find(',');
    double no = 0;
    double yes = 0;
    if (comma == std::string::npos || !ParseNumber(scale->substr(0, comma), no) ||
        !ParseNumber(scale->substr(comma + 1), yes)) {
      return Usage("--scale ждёт два числа через запятую, например --scale=-5,5");
    }
    if (no == yes) return Usage("концы шкалы --scale должны различаться");
    options.preferences.responseNo = static_cast<float>(no);
    options.preferences.responseYes = static_cast<float>(yes);
  }
  if (const auto threads = Value(values, "--threads")) {
    double value = 0;
    if (!ParseNumber(*threads, value) || value < 1 || value > 1024 || value != std::floor(value)) {
      return Usage("--threads ждёт целое число от 1, а не «" + *threads + "»");
    }
    options.threads = static_cast<unsigned>(value);
  }
  const std::optional<std::string> report = Value(values, "--report");
  if (report && !EndsWith(*report, ".csv") && !EndsWith(*report, ".html") && !EndsWith(*report, ".htm")) {
    return Usage("--report пишет файл .csv или .html, а не «" + *report + "»");
  }
  if (report) {
    const auto password = Value(values, "--read-password-file");
    if (IsSameFile(*report, basePath) || IsSameFile(*report, casesPath)) {
      return Usage("файл отчёта «" + *report + "» — это файл базы или случаев");
    }
    if (password && IsSameFile(*report, *password)) {
      return Usage("файл отчёта «" + *report + "» — это файл пароля --read-password-file");
    }
    const std::string reason = NotRegularFileReason(*report);
    if (!reason.empty()) {
      return Usage("файл отчёта «" + *report + "»: " + reason + "; okb записывает только обычные файлы");
    }
  }

  if (options.threads == 0) {
    // Every thread holds a model of its own, some four times its file: a
    // large base gets fewer of them.
    constexpr std::uint64_t kModelsBudget = 1ull << 30;
    struct stat info {};
    if (stat(basePath.c_str(), &info) == 0 && info.st_size > 0) {
      const std::uint64_t model = static_cast<std::uint64_t>(info.st_size) * 4;
      options.threads = static_cast<unsigned>(std::clamp<std::uint64_t>(kModelsBudget / model, 1, UsableProcessors()));
    }
  }

  TCaseFile file;
  if (!ReadCases(casesPath, file)) return kExitFailure;
  int error = 0;
  const std::string digest = FileDigest(basePath, &error);
  TCaseFault fault;
  if ((!digest.empty() && !CheckCaseFileBase(file, digest, fault)) ||
      !AdaptCaseFileScale(file, options.preferences, options.method == TCaseMethod::Certainty, fault)) {
    std::cerr << "okb: файл случаев «" << casesPath << "»: " << fault.Text() << '\n';
    return kExitFailure;
  }

  TBatchHeading heading;
  heading.baseName = BaseName(basePath);
  heading.casesName = BaseName(casesPath);
  heading.reliable = options.reliable;
  heading.missingUnknown = options.missingUnknown;
  bool first = true;
  // The first engine is loaded as every okb command loads a base; the
  // helpers' own copies quietly, a helper that cannot (a read password)
  // leaving its part to the first.
  const TEngineLoader loader = [&](TOstrel& engine) {
    if (first) {
      first = false;
      if (!load(engine, basePath)) return false;
      for (const TQuestion* q = engine.Questions->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
        if (q->State != Ignored) ++heading.evidences;
      }
      heading.outcomes = engine.Hypotheses->Count();
      return true;
    }
    std::int32_t line = 0;
    std::int32_t column = 0;
    return engine.LoadKnowledgeBase(basePath.c_str(), line, column, nullptr) == 0;
  };

  const bool showProgress = isatty(STDERR_FILENO) == 1;
  const auto start = std::chrono::steady_clock::now();
  bool shown = false;
  const auto progress = [&](std::size_t done) {
    if (!showProgress || std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) return;
    std::cerr << "\rСлучаев проведено: " << done << " из " << file.cases.size() << std::flush;
    shown = true;
  };
  std::vector<TCaseResult> results;
  TBatchSummary summary;
  if (!RunBatch(loader, file, options, results, summary, progress)) return kExitFailure;
  if (shown) std::cerr << "\r" << std::string(60, ' ') << "\r" << std::flush;

  for (const TCaseResult& r : results) {
    if (r.refused) std::cerr << "okb: случай «" << r.name << "» (строка " << r.row << ") отвергнут: " << r.reason << '\n';
  }
  std::cout << BatchText(heading, results, summary) << std::flush;
  int status = summary.refused > 0 ? kExitFailure : kExitOk;
  if (report) {
    const std::string text = EndsWith(*report, ".csv") ? BatchCsv(heading, results, summary)
                                                       : BatchHtml(heading, results, summary);
    int writeError = 0;
    if (WriteFileAtomically(*report, text.data(), text.size(), &writeError) != 0) {
      std::cerr << "okb: не удалось записать отчёт в файл «" << *report << "»: " << FileErrorReasonUtf8(writeError)
                << "; прежний файл не изменён\n";
      status = kExitFailure;
    }
  }
  if (!std::cout) status = kExitFailure;
  return status;
}

int ReplayCaseCommand(TConsultationSession& session, const std::string& basePath, const std::string& casePath,
                      const std::optional<std::string>& row, std::ostream& out, std::ostream& err) {
  TCaseFile file;
  TCaseFault fault;
  if (!ReadCaseFile(casePath, file, fault) || !CheckCaseFileBase(file, FileDigest(basePath), fault) ||
      !AdaptCaseFileScale(file, session.Preferences(), fault)) {
    err << "okb: файл случаев «" << casePath << "»: " << fault.Text() << '\n';
    return kExitFailure;
  }
  const TCase* chosen = nullptr;
  if (row) {
    double value = 0;
    if (ParseNumber(*row, value)) {
      for (const TCase& c : file.cases) {
        if (c.row == value) chosen = &c;
      }
    }
    if (chosen == nullptr) {
      err << "okb: в файле «" << casePath << "» нет случая в строке «" << *row << "»; случаи начинаются в строках";
      for (const TCase& c : file.cases) err << ' ' << c.row;
      err << "\nСправка: okb consult --help\n";
      return kExitUsage;
    }
  } else if (file.cases.size() == 1) {
    chosen = &file.cases[0];
  } else {
    err << "okb: в файле «" << casePath << "» " << file.cases.size()
        << " случаев; выберите один параметром --row N (номер его строки в файле:";
    for (const TCase& c : file.cases) err << ' ' << c.row;
    err << ")\nСправка: okb consult --help\n";
    return kExitUsage;
  }
  if (!ReplayCase(session, *chosen, fault, [&](const TCaseAnswer& a) {
        for (const std::string& line : session.QueryLines()) out << Cp1251ToUtf8(line) << '\n';
        out << "Ответ: " << a.text << '\n';
      })) {
    err << "okb: файл случаев «" << casePath << "»: " << fault.Text() << '\n';
    return kExitFailure;
  }
  out << "Случай «" << chosen->name << "» воспроизведён: ответов " << chosen->answers.size() << '\n';
  return kExitOk;
}

}  // namespace okb::cli
