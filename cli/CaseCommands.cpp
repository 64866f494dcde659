#include "CaseCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>

#include "AtomicFile.h"
#include "BatchReport.h"
#include "BatchRun.h"
#include "CFormat.h"
#include "CaseFile.h"
#include "CaseLearning.h"
#include "CaseReplay.h"
#include "Cp1251.h"
#include "FileIdentity.h"
#include "FileReasons.h"
#include "KnowledgeBaseOutline.h"
#include "MemoryLoad.h"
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
    "  --diff                 ещё и правила, с которыми случаи расходятся сильнее всего\n"
    "                         (см. okb learn --help); в отчёте HTML — отдельным разделом\n"
    "  --threads N            число потоков (по умолчанию — по числу доступных процессоров,\n"
    "                         когда случаев много; у каждого потока своя копия базы, поэтому\n"
    "                         для большой базы потоков меньше)\n"
    "  --read-password-file Ф   пароль на чтение базы из первой строки файла Ф\n"
    "\n"
    "Код завершения: 0 — проведены все случаи; 1 — некоторые случаи отвергнуты (каждый\n"
    "назван) или файл не удалось прочитать; 2 — ошибка в командной строке.\n";

const char kLearnHelp[] =
    "Использование: okb learn СЛУЧАИ (--base ОБРАЗЕЦ.okb | --texts СВИДЕТЕЛЬСТВА.txt) -o ВЫХОД.okb\n"
    "       okb learn СЛУЧАИ (--base ОБРАЗЕЦ.okb | --texts СВИДЕТЕЛЬСТВА.txt) --folds K [--report Ф]\n"
    "       okb learn СЛУЧАИ --base БАЗА.okb --diff [--report Ф.html]\n"
    "\n"
    "Вычисляет вероятности базы знаний по файлу случаев с известными исходами (столбец\n"
    "outcome). Каждый ответ случая становится вероятностью a от 0 до 1, как его примет\n"
    "консультация (по способу ответа и шкале). Для исхода H и свидетельства E по n случаям\n"
    "исхода H, где есть ответ на E, с суммой ответов s: P(E|H) = (s + α) / (n + 2α);\n"
    "P(E|не H) — так же по случаям других исходов; P(H) — доля случаев исхода H.\n"
    "Каждый исход получает правило для каждого свидетельства, на которое ответил хоть\n"
    "один случай. Описание, тексты свидетельств и их номера, имена исходов берутся из\n"
    "базы-образца (--base; исход образца, которого нет в случаях, остаётся как написан)\n"
    "или из текста по одному свидетельству в строке (--texts; UTF-8 или Windows-1251,\n"
    "свидетельство №0 в первой строке; исходы — те, что названы в случаях). Защищённая\n"
    "база годится образцом для --folds и --diff, но не для -o: обученная база пишется\n"
    "открытым текстом и раскрыла бы текст защищённой.\n"
    "\n"
    "  -o, --output Ф         записать обученную базу в файл Ф (открытым текстом)\n"
    "  --alpha A              сглаживание, A > 0 (по умолчанию 1)\n"
    "  --folds K              ничего не записывать, а проверить перекрёстно: случай i\n"
    "                         (по порядку в файле, с 0) входит в часть i mod K; каждая\n"
    "                         часть проводится, как в okb batch, на базе, обученной по\n"
    "                         остальным; 2 ≤ K ≤ число случаев. Исход, которого нет в\n"
    "                         обучающих случаях части, остаётся как в образце (с --texts\n"
    "                         получает вероятность 0); строка части называет их число\n"
    "  --diff                 показать правила БАЗЫ, с которыми случаи расходятся сильнее\n"
    "                         всего: написанное значение, оценка по случаям, число случаев\n"
    "                         и примерный 95-процентный интервал\n"
    "  --report Ф.csv|Ф.html  записать отчёт ещё и в файл (для --folds; для --diff — .html)\n"
    "  --method cf|p          способ ответа для случаев без столбца method (по умолчанию cf)\n"
    "  --scale=НЕТ,ДА         шкала коэффициентов уверенности (по умолчанию -5,5)\n"
    "  --missing, --reliable, --threads  для --folds, как в okb batch\n"
    "  --read-password-file Ф   пароль на чтение базы из первой строки файла Ф\n"
    "\n"
    "Код завершения: 0 — успех; 1 — файл случаев, образца или свидетельств с ошибкой\n"
    "(названы строка и столбец), некоторые случаи отвергнуты или файл не удалось записать;\n"
    "2 — ошибка в командной строке, в том числе K вне пределов и выходной файл, который\n"
    "совпадает с входным.\n";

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

// The options a batch and a cross-validation share; nullopt when they are
// right, else the exit status after the message.
std::optional<int> ParseBatchOptions(const std::map<std::string, std::string>& values, TBatchOptions& options,
                                     const std::function<int(const std::string&)>& usage) {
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
    if (comma == std::string::npos || !ParseNumber(scale->substr(0, comma), no) ||
        !ParseNumber(scale->substr(comma + 1), yes)) {
      return usage("--scale ждёт два числа через запятую, например --scale=-5,5");
    }
    if (no == yes) return usage("концы шкалы --scale должны различаться");
    options.preferences.responseNo = static_cast<float>(no);
    options.preferences.responseYes = static_cast<float>(yes);
  }
  if (const auto threads = Value(values, "--threads")) {
    double value = 0;
    if (!ParseNumber(*threads, value) || value < 1 || value > 1024 || value != std::floor(value)) {
      return usage("--threads ждёт целое число от 1, а не «" + *threads + "»");
    }
    options.threads = static_cast<unsigned>(value);
  }
  return std::nullopt;
}

}  // namespace

namespace {

int LearnUsage(const std::string& message) {
  std::cerr << "okb: " << message << "\nСправка: okb learn --help\n";
  return kExitUsage;
}

// The whole of a file no larger than limit; false with errno-like reason.
bool ReadBounded(const std::string& path, std::size_t limit, std::string& bytes, std::string& reason) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    reason = ReadFailureReason(path, errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    reason = "это не обычный файл";
    return false;
  }
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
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
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) {
    reason = "ошибка чтения";
    return false;
  }
  bytes = std::move(text);
  return true;
}

// Where each rule entry of a plain base begins, by outcome and entry.
class TEntryPlaces : public TOutlineVisitor {
 public:
  void Outcome(const TOutlineOutcome& o) override {
    std::vector<TTextPlace> places;
    for (const TOutlineEntry& e : o.entries) places.push_back(e.number.place);
    outcomes_.push_back(std::move(places));
  }
  const std::vector<std::vector<TTextPlace>>& Outcomes() const { return outcomes_; }

 private:
  std::vector<std::vector<TTextPlace>> outcomes_;
};

// "FILE:LINE:COLUMN" of an entry of the base at path when it is plain text
// (a protected one keeps its places to itself: an empty text then).
std::function<std::string(std::int32_t, std::int32_t)> EntryPlaces(const std::string& path) {
  std::string bytes;
  std::string reason;
  auto places = std::make_shared<TEntryPlaces>();
  if (ReadBounded(path, kCaseFileLimit, bytes, reason) && !bytes.empty() &&
      (static_cast<unsigned char>(bytes[0]) >= 32 || bytes[0] == '\r')) {
    ScanKnowledgeBase(bytes, *places);
  }
  return [places, path](std::int32_t outcome, std::int32_t entry) -> std::string {
    const auto& all = places->Outcomes();
    if (outcome < 0 || static_cast<std::size_t>(outcome) >= all.size()) return {};
    const auto& entries = all[static_cast<std::size_t>(outcome)];
    if (entry < 0 || static_cast<std::size_t>(entry) >= entries.size()) return {};
    const TTextPlace& p = entries[static_cast<std::size_t>(entry)];
    return path + ":" + std::to_string(p.line) + ":" + std::to_string(p.column);
  };
}

bool LoadLearnedText(TOstrel& engine, const std::string& text) {
  std::int32_t line = 0;
  std::int32_t column = 0;
  return LoadKnowledgeBaseText(engine, text, line, column) == 0;
}

std::string FoldRows(const std::vector<TFoldResult>& folds) {
  std::string out = "\nПо частям:\n";
  for (const TFoldResult& f : folds) {
    const TBatchSummary& s = f.summary;
    out += "Часть " + std::to_string(f.fold) + ": случаев " + std::to_string(s.cases) + ", отвергнуто " +
           std::to_string(s.refused);
    if (s.withTruth > 0) {
      out += FormatC(", первым %d (%.1f %%), среди трёх %d (%.1f %%), Брайер %.6f, потеря %.6f", s.top1,
                     100.0 * s.top1 / s.withTruth, s.top3, 100.0 * s.top3 / s.withTruth, s.brier, s.logLoss);
    }
    out += FormatC(", ответов %.2f", s.meanAnswered);
    if (f.untrained > 0) out += FormatC("; исходов без обучающих случаев: %d", f.untrained);
    out += "\n";
  }
  return out;
}

std::string FoldRowsCsv(const std::vector<TFoldResult>& folds) {
  std::string out;
  for (const TFoldResult& f : folds) {
    const TBatchSummary& s = f.summary;
    out += FormatC("# fold %d, cases %d, refused %d, with outcome %d, top1 %d, top3 %d, brier %.6f, log_loss %.6f, "
                   "mean_answered %.4f\r\n",
                   f.fold, s.cases, s.refused, s.withTruth, s.top1, s.top3, s.brier, s.logLoss, s.meanAnswered);
  }
  return out;
}

std::string FoldRowsHtml(const std::vector<TFoldResult>& folds) {
  std::string out = "<h2>По частям</h2>\n<table>\n<tr><th>Часть</th><th>Случаев</th><th>Отвергнуто</th><th>Первым</th>"
                    "<th>Среди трёх</th><th>Брайер</th><th>Потеря</th><th>Ответов</th></tr>\n";
  for (const TFoldResult& f : folds) {
    const TBatchSummary& s = f.summary;
    out += FormatC("<tr><td class=\"n\">%d</td><td class=\"n\">%d</td><td class=\"n\">%d</td><td class=\"n\">%d</td>"
                   "<td class=\"n\">%d</td><td class=\"n\">%.6f</td><td class=\"n\">%.6f</td><td class=\"n\">%.2f</td></tr>\n",
                   f.fold, s.cases, s.refused, s.top1, s.top3, s.brier, s.logLoss, s.meanAnswered);
  }
  return out + "</table>\n";
}

std::string HtmlText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

// The section put into a page before its end.
std::string WithSection(std::string page, const std::string& section) {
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

}  // namespace

int BatchCommand(const std::vector<std::string>& positional, const std::map<std::string, std::string>& values,
                 const std::map<std::string, bool>& flags, const TBaseLoader& load) {
  if (positional.size() != 2) return Usage("нужны имена файлов БАЗА и СЛУЧАИ");
  const bool diff = flags.count("--diff") != 0;
  const std::string& basePath = positional[0];
  const std::string& casesPath = positional[1];
  TBatchOptions options;
  if (const auto status = ParseBatchOptions(values, options, Usage)) return *status;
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
      !AdaptCaseFileScale(file, options.preferences, fault)) {
    std::cerr << "okb: файл случаев «" << casesPath << "»: " << fault.Text() << '\n';
    return kExitFailure;
  }

  TBatchHeading heading;
  heading.baseName = BaseName(basePath);
  heading.casesName = BaseName(casesPath);
  heading.reliable = options.reliable;
  heading.missingUnknown = options.missingUnknown;
  bool first = true;
  TLearnTemplate texts;  // for --diff, from the first engine as loaded
  // The first engine is loaded as every okb command loads a base; the
  // helpers' own copies quietly, a helper that cannot (a read password)
  // leaving its part to the first.
  const TEngineLoader loader = [&](TOstrel& engine) {
    if (first) {
      first = false;
      if (!load(engine, basePath)) return false;
      if (diff) texts = TemplateOfEngine(engine);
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
  TDisagreements found;
  bool diffFound = false;
  if (diff) {
    TLearnOptions learnOptions;
    learnOptions.method = options.method;
    learnOptions.preferences = options.preferences;
    diffFound = FindDisagreements(file, texts, learnOptions, found, fault);
    if (diffFound) {
      std::cout << '\n' << DisagreementsText(texts, found, EntryPlaces(basePath)) << std::flush;
    } else {
      std::cerr << "okb: --diff: файл случаев «" << casesPath << "»: " << fault.Text() << '\n';
      status = kExitFailure;
    }
  }
  if (report) {
    std::string text = EndsWith(*report, ".csv") ? BatchCsv(heading, results, summary)
                                                 : BatchHtml(heading, results, summary);
    if (diffFound && !EndsWith(*report, ".csv")) text = WithSection(std::move(text), DisagreementsHtml(texts, found));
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

int LearnCommand(const std::vector<std::string>& positional, const std::map<std::string, std::string>& values,
                 const std::map<std::string, bool>& flags, const TBaseLoader& load) {
  if (positional.size() != 1) return LearnUsage("нужно имя одного файла СЛУЧАИ");
  const std::string& casesPath = positional[0];
  const std::optional<std::string> basePath = Value(values, "--base");
  const std::optional<std::string> textsPath = Value(values, "--texts");
  if (basePath.has_value() == textsPath.has_value()) {
    return LearnUsage("нужен один из параметров --base ОБРАЗЕЦ.okb или --texts СВИДЕТЕЛЬСТВА.txt");
  }
  std::optional<std::string> output = Value(values, "-o");
  if (const auto longForm = Value(values, "--output")) {
    if (output) return LearnUsage("-o и --output — один параметр; укажите его один раз");
    output = longForm;
  }
  const std::optional<std::string> foldsText = Value(values, "--folds");
  const bool diff = flags.count("--diff") != 0;
  if ((output ? 1 : 0) + (foldsText ? 1 : 0) + (diff ? 1 : 0) != 1) {
    return LearnUsage("нужен ровно один из параметров: -o ВЫХОД.okb, --folds K или --diff");
  }
  if (diff && !basePath) return LearnUsage("--diff сравнивает случаи с базой: нужен --base БАЗА.okb");
  TLearnOptions learnOptions;
  if (const auto alpha = Value(values, "--alpha")) {
    double value = 0;
    if (!ParseNumber(*alpha, value) || !(value > 0) || value > 1e6) {
      return LearnUsage("--alpha ждёт число больше 0, а не «" + *alpha + "»");
    }
    learnOptions.alpha = value;
  }
  TBatchOptions batch;
  if (const auto status = ParseBatchOptions(values, batch, LearnUsage)) return *status;
  learnOptions.method = batch.method;
  learnOptions.preferences = batch.preferences;
  double folds = 0;
  if (foldsText && (!ParseNumber(*foldsText, folds) || folds != std::floor(folds) || folds < 2 || folds > 1e9)) {
    return LearnUsage("--folds ждёт целое число от 2 до числа случаев, а не «" + *foldsText + "»");
  }
  const std::optional<std::string> report = Value(values, "--report");
  if (report && output) return LearnUsage("--report пишет отчёт --folds или --diff, а не обучение (-o)");
  if (report && diff && !EndsWith(*report, ".html") && !EndsWith(*report, ".htm")) {
    return LearnUsage("отчёт --diff — страница .html, а не «" + *report + "»");
  }
  if (report && !EndsWith(*report, ".csv") && !EndsWith(*report, ".html") && !EndsWith(*report, ".htm")) {
    return LearnUsage("--report пишет файл .csv или .html, а не «" + *report + "»");
  }
  std::vector<std::pair<std::string, std::string>> inputs = {{casesPath, "файл случаев"}};
  if (basePath) inputs.emplace_back(*basePath, "база-образец --base");
  if (textsPath) inputs.emplace_back(*textsPath, "файл свидетельств --texts");
  if (const auto password = Value(values, "--read-password-file")) inputs.emplace_back(*password, "файл пароля");
  for (const std::optional<std::string>* written : {static_cast<const std::optional<std::string>*>(&output), &report}) {
    if (!*written) continue;
    for (const auto& [path, what] : inputs) {
      if (IsSameFile(**written, path)) {
        return LearnUsage("выходной файл «" + **written + "» — это " + what + "; okb никогда не пишет поверх входного файла");
      }
    }
    const std::string reason = NotRegularFileReason(**written);
    if (!reason.empty()) {
      return LearnUsage("выходной файл «" + **written + "»: " + reason + "; okb записывает только обычные файлы");
    }
  }
  if (output && report && IsSameFile(*output, *report)) return LearnUsage("отчёт и база — один файл");

  TCaseFile file;
  if (!ReadCases(casesPath, file)) return kExitFailure;
  TCaseFault fault;
  if (!AdaptCaseFileScale(file, batch.preferences, fault)) {
    std::cerr << "okb: файл случаев «" << casesPath << "»: " << fault.Text() << '\n';
    return kExitFailure;
  }
  if (foldsText && folds > static_cast<double>(file.cases.size())) {
    return LearnUsage("--folds " + *foldsText + ": в файле «" + casesPath + "» всего " +
                      std::to_string(file.cases.size()) + " случаев, частей не может быть больше");
  }

  TLearnTemplate texts;
  if (basePath) {
    TOstrel engine;
    if (!load(engine, *basePath)) return kExitFailure;
    // A protected base keeps its text from anyone without its edit password;
    // a learned base in plain text would give that text away.
    if (output && engine.File.Format != 0) {
      std::cerr << "okb: база-образец «" << *basePath
                << "» защищена, а обученная база записывается открытым текстом и раскрыла бы её; снимите "
                   "защиту (okb unprotect, нужен пароль на редактирование) и учитесь по открытому тексту\n";
      return kExitFailure;
    }
    texts = TemplateOfEngine(engine);
  } else {
    std::string bytes;
    std::string reason;
    if (!ReadBounded(*textsPath, kCaseFileLimit, bytes, reason)) {
      std::cerr << "okb: файл свидетельств «" << *textsPath << "»: " << reason << '\n';
      return kExitFailure;
    }
    if (!ParseEvidenceTexts(bytes, "Обучена по случаям «" + BaseName(casesPath) + "»", texts, fault)) {
      std::cerr << "okb: файл свидетельств «" << *textsPath << "»: " << fault.Text() << '\n';
      return kExitFailure;
    }
  }
  const auto casesFault = [&](const TCaseFault& f) {
    std::cerr << "okb: файл случаев «" << casesPath << "»: " << f.Text() << '\n';
    return kExitFailure;
  };

  if (diff) {
    TDisagreements found;
    if (!FindDisagreements(file, texts, learnOptions, found, fault)) return casesFault(fault);
    std::cout << DisagreementsText(texts, found, EntryPlaces(*basePath)) << std::flush;
    int status = kExitOk;
    if (report) {
      TBatchHeading heading;
      heading.baseName = BaseName(*basePath);
      heading.casesName = BaseName(casesPath);
      std::string page =
          "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>Расхождения со случаями</title>\n"
          "<style>\nbody { font-family: sans-serif; margin: 1.5em; color: #222; }\n"
          "table { border-collapse: collapse; }\nth, td { border: 1px solid #bbb; padding: 0.25em 0.6em; }\n"
          "th { background: #eee; }\ntd.n { text-align: right; }\n</style>\n</head>\n<body>\n<h1>База знаний " +
          HtmlText(heading.baseName) + " и случаи " + HtmlText(heading.casesName) + "</h1>\n" +
          DisagreementsHtml(texts, found) + "</body>\n</html>\n";
      if (!WriteReport(*report, page)) status = kExitFailure;
    }
    if (!std::cout) status = kExitFailure;
    return status;
  }

  if (foldsText) {
    std::vector<TCaseResult> results;
    TBatchSummary summary;
    std::vector<TFoldResult> perFold;
    const bool showProgress = isatty(STDERR_FILENO) == 1;
    const auto start = std::chrono::steady_clock::now();
    bool shown = false;
    const auto progress = [&](std::int32_t done) {
      if (!showProgress || std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) return;
      std::cerr << "\rЧастей проверено: " << done << " из " << static_cast<int>(folds) << std::flush;
      shown = true;
    };
    const bool validated = CrossValidate(file, texts, learnOptions, batch, static_cast<std::int32_t>(folds),
                                         LoadLearnedText, results, summary, perFold, fault, progress);
    if (shown) std::cerr << "\r" << std::string(60, ' ') << "\r" << std::flush;
    if (!validated) return casesFault(fault);
    TBatchHeading heading;
    heading.baseName = (basePath ? BaseName(*basePath) : BaseName(*textsPath)) +
                       FormatC(", обучена по %d частям из %d", static_cast<int>(folds) - 1, static_cast<int>(folds));
    heading.casesName = BaseName(casesPath);
    heading.evidences = static_cast<std::int32_t>(texts.evidences.size());
    heading.outcomes = static_cast<std::int32_t>(summary.outcomes.size());
    heading.reliable = batch.reliable;
    heading.missingUnknown = batch.missingUnknown;
    for (const TCaseResult& r : results) {
      if (r.refused) std::cerr << "okb: случай «" << r.name << "» (строка " << r.row << ") отвергнут: " << r.reason << '\n';
    }
    std::cout << BatchText(heading, {}, summary) << FoldRows(perFold) << std::flush;
    int status = summary.refused > 0 ? kExitFailure : kExitOk;
    if (report) {
      const std::string text = EndsWith(*report, ".csv")
                                   ? BatchCsv(heading, results, summary) + FoldRowsCsv(perFold)
                                   : WithSection(BatchHtml(heading, results, summary), FoldRowsHtml(perFold));
      if (!WriteReport(*report, text)) status = kExitFailure;
    }
    if (!std::cout) status = kExitFailure;
    return status;
  }

  TLearnedBase learned;
  if (!LearnFromCases(file, texts, learnOptions, learned, fault)) return casesFault(fault);
  const std::string text = LearnedBaseText(texts, learned);
  {
    TOstrel check;
    if (!LoadLearnedText(check, text)) {
      std::cerr << "okb: обученная база знаний не загружается; файл «" << *output << "» не записан\n";
      return kExitFailure;
    }
  }
  int writeError = 0;
  if (WriteFileAtomically(*output, text.data(), text.size(), &writeError) != 0) {
    std::cerr << "okb: не удалось записать базу знаний в файл «" << *output << "»: " << FileErrorReasonUtf8(writeError)
              << "; прежний файл не изменён\n";
    return kExitFailure;
  }
  std::int32_t rules = 0;
  for (const TLearnedOutcome& o : learned.outcomes) rules += static_cast<std::int32_t>(o.rules.size());
  std::cout << "Обучено по случаям: " << learned.cases << "; исходов " << learned.outcomes.size() << ", правил "
            << rules << FormatC(", α = %g", learnOptions.alpha) << "\n";
  if (basePath) {
    const TLearnChanges c = CompareLearned(texts, learned);
    std::cout << "По сравнению с образцом: правил изменено " << c.changed << ", добавлено " << c.added << ", убрано "
              << c.removed << ", априорных вероятностей изменено " << c.priorsChanged << '\n';
    for (const std::int32_t h : c.kept) {
      std::cout << "Исход «" << Cp1251ToUtf8(texts.outcomes[static_cast<std::size_t>(h)].name)
                << "» не встречается в случаях и оставлен, как в образце\n";
    }
  }
  std::cout << "Записано в файл «" << *output << "»\n" << std::flush;
  return std::cout ? kExitOk : kExitFailure;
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
