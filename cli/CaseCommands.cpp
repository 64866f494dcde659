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
#include "CaseCommandParts.h"
#include "CaseFile.h"
#include "CaseLearning.h"
#include "CaseReplay.h"
#include "Cp1251.h"
#include "FileIdentity.h"
#include "FileReasons.h"
#include "Okb.h"

namespace okb::cli {

using namespace cases;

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

namespace {

int Usage(const std::string& message) {
  std::cerr << "okb: " << message << "\nСправка: okb batch --help\n";
  return kExitUsage;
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
