/*
 * Runs the cases of a file through the consultation engine, all of them as a batch with a report
 * or a single one as a replay in the caller's session. A batch first settles the command line and
 * the report's destination, then limits the threads by the size of the base, checks the base and
 * the case file, and only then runs. One loader closure serves its runs: the first call loads the
 * base with messages and fills the heading, later calls load quiet copies, and a comparison resets
 * that state before each of its runs. Results go to stdout, refusals and progress to stderr.
 */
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
#include "LoadFaults.h"
#include "Okb.h"
#include "ResultCodes.h"

namespace okb::cli {

using namespace cases;

// The option words, limits and exit codes told here are set in ParseBatchOptions, ParseRuleOptions
// and BatchCommand; nothing ties the two together, so a change there has to be made here by hand.
const char kBatchHelp[] =
    "Использование: okb batch БАЗА СЛУЧАИ [ПАРАМЕТРЫ]\n"
    "\n"
    "Проводит консультацию по каждому случаю файла СЛУЧАИ (CSV: столбец case, столбцы\n"
    "свидетельств №N, по желанию outcome, method, off) в порядке самой системы: задаётся\n"
    "самое значимое открытое свидетельство, ответом служит ячейка случая. Поэтому случай\n"
    "может кончиться иначе, чем в okb consult --case, который даёт ответы в порядке\n"
    "столбцов файла. Случай проверяется так же, как при воспроизведении, и отвергается\n"
    "теми же словами. Для каждого случая выводит лучший и второй исходы с вероятностями,\n"
    "вероятность и место истинного исхода (столбец outcome) и после скольких ответов он\n"
    "стал надёжным; в конце — долю случаев с истинным исходом на первом месте и среди\n"
    "первых трёх, оценку Брайера и логарифмическую потерю истинных исходов (истинный\n"
    "исход с вероятностью 0 считается в ней как 10^-15, и отчёт называет число таких\n"
    "случаев), среднее число ответов и таблицу ошибок с полнотой и точностью каждого\n"
    "исхода. В таблице ошибок только исходы, названные в случаях, и не больше 40 (чаще\n"
    "других названные; отчёт говорит, сколько их всего). Управляющие знаки в именах\n"
    "случаев показываются как \\xHH.\n"
    "\n"
    "  --method cf|p          способ ответа для случаев без столбца method (по умолчанию cf)\n"
    "  --scale=НЕТ,ДА         шкала коэффициентов уверенности (по умолчанию -5,5)\n"
    "  --missing skip|unknown свидетельство, которого нет в случае, пропустить (отключить,\n"
    "                         по умолчанию) или ответить «не знаю»\n"
    "  --reliable P           вероятность, с которой исход считается надёжным (по умолчанию 1)\n"
    "  --report Ф.csv|Ф.html  записать отчёт ещё и в файл: таблицу CSV (вероятности с 9\n"
    "                         значащими цифрами; ячейка, которую таблица приняла бы за\n"
    "                         формулу, начинается с апострофа) или страницу HTML (полнота и\n"
    "                         точность по исходам и таблица ошибок перед списком случаев)\n"
    "  --diff                 ещё и правила, с которыми случаи расходятся сильнее всего\n"
    "                         (см. okb learn --help); в отчёте HTML — отдельным разделом\n"
    "  --threads N            число потоков (по умолчанию — по числу доступных процессоров,\n"
    "                         когда случаев много); у каждого потока своя копия базы,\n"
    "                         поэтому для большой базы потоков меньше, и N тоже\n"
    "                         уменьшается до того, что умещается в памяти (okb говорит об\n"
    "                         этом); поток, который система не даёт, заменяет первый\n"
    "  --progress             выводить ход работы в стандартный поток ошибок, даже когда\n"
    "                         он не терминал (в терминале ход виден и без этого)\n"
    "  --read-password-file Ф   пароль на чтение базы из первой строки файла Ф\n"
    "  --stop end|decided|reliable   когда завершать консультацию: когда вопросы\n"
    "                         кончатся (end, по умолчанию), когда никакие ответы больше не\n"
    "                         выведут вперёд другой исход (decided) или когда первый исход\n"
    "                         станет надёжным, от --reliable (reliable)\n"
    "  --strategy significance|information   порядок вопросов: по значимости (по\n"
    "                         умолчанию) или по ожидаемой информации\n"
    "  --no-settle            не фиксировать исходы у 0 и 1 (0.00001 и 0.99999)\n"
    "  --compare              провести случаи при каждом порядке вопросов и каждом правиле\n"
    "                         остановки и вывести по строке на сочетание: доли первых и\n"
    "                         среди трёх, оценку Брайера, логарифмическую потерю и среднее\n"
    "                         число ответов (--stop и --strategy тогда не нужны)\n"
    "\n"
    "С --missing unknown по методу вероятностей недостающее свидетельство получает ответ\n"
    "0.5; это не «не знаю»: такой ответ сдвигает исходы (к среднему их пересчётов по «да» и\n"
    "«нет»), и отчёт говорит об этом.\n"
    "\n"
    "Файл отчёта проверяется до начала работы: папка под его именем, несуществующая\n"
    "папка или символическая ссылка в общей папке с липким битом (как /tmp),\n"
    "принадлежащая не вам и не владельцу папки (её не проходит и ядро), — ошибка в\n"
    "командной строке.\n"
    "\n"
    "Код завершения: 0 — проведены все случаи; 1 — некоторые случаи отвергнуты (каждый\n"
    "назван), файл не удалось прочитать или не хватило памяти; 2 — ошибка в командной\n"
    "строке.\n";

namespace {

// Returns the usage status, so that a caller can print and leave in one statement; BatchCommand
// also passes it to ParseBatchOptions as the usage function.
int Usage(const std::string& message) {
  std::cerr << "okb: " << message << "\nСправка: okb batch --help\n";
  return kExitUsage;
}

// okb batch --compare: every order of questions under every stopping rule,
// the seed's own first.
int CompareCommand(const TEngineLoader& loader, const std::function<void()>& nextRun, const TCaseFile& file, TBatchOptions options, TBatchHeading& heading,
                   const std::optional<std::string>& report, const std::function<void(std::size_t)>& progress,
                   bool& shown) {
  // Two orders under three stopping rules give six rows, with significance and End in front.
  // options is a copy, so the settings changed for each run do not reach the caller.
  std::vector<TCompareRow> rows;
  for (const TQuestionOrder order : {TQuestionOrder::Significance, TQuestionOrder::Information}) {
    for (const TStopRule stop : {TStopRule::End, TStopRule::Decided, TStopRule::Reliable}) {
      TCompareRow row;
      row.questionOrder = options.preferences.questionOrder = order;
      row.stopRule = options.preferences.stopRule = stop;
      // The plot draws the full consultations.
      options.trackTop = report.has_value() && stop == TStopRule::End && !EndsWith(*report, ".csv");
      // Makes the loader treat its next call as a first one again. Without it the later runs would
      // load even their first engine the quiet way, with no read password.
      nextRun();
      // One run that fails ends the whole comparison: no table is printed and no report written,
      // since rows would be missing from it.
      if (!RunBatch(loader, file, options, row.results, row.summary, progress)) return kExitFailure;
      rows.push_back(std::move(row));
    }
  }
  if (shown) std::cerr << "\r" << std::string(60, ' ') << "\r" << std::flush;
  // Refusals and the status below are taken from the first row alone, so that a refused case is
  // named once and not six times.
  for (const TCaseResult& r : rows.front().results) {
    if (r.refused) std::cerr << "okb: случай «" << r.name << "» (строка " << r.row << ") отвергнут: " << r.reason << '\n';
  }
  std::cout << CompareText(heading, rows) << std::flush;
  int status = rows.front().summary.refused > 0 ? kExitFailure : kExitOk;
  if (report && !WriteReport(*report, EndsWith(*report, ".csv") ? CompareCsv(rows) : CompareHtml(heading, rows))) {
    status = kExitFailure;
  }
  // The text was flushed above, so a full disk or a closed output has already set the stream's
  // state and turns into a failure status here.
  if (!std::cout) status = kExitFailure;
  return status;
}

}  // namespace

// Gives the number of threads to run, where requested 0 means one for each usable processor. For a
// base of 10 MiB a model is counted as 40 MiB, and 1024 / 40 lets 25 threads fit: 32 requested
// become 25, 8 stay 8.
unsigned ThreadsWithinMemory(unsigned requested, std::uint64_t baseBytes) {
  // Every thread holds a model of its own, some four times its file.
  constexpr std::uint64_t kModelsBudget = 1ull << 30;
  const std::uint64_t wanted = requested != 0 ? requested : UsableProcessors();
  // A size of 0 stands for a base that could not be measured; it sets no limit, and the division
  // below must not see it.
  if (baseBytes == 0) return static_cast<unsigned>(wanted);
  // The division gives 0 for a base above 256 MiB; at least one thread has to remain to do the
  // work.
  const std::uint64_t fit = std::max<std::uint64_t>(1, kModelsBudget / (baseBytes * 4));
  return static_cast<unsigned>(std::min(wanted, fit));
}

// Leaves the message in error instead of printing it, so that each command can add its own help
// line. A rule whose option is absent keeps the value it had, so the defaults must be in
// preferences before the call. After a false result preferences may be partly changed: a good
// --stop is stored before a bad --strategy is found.
bool ParseRuleOptions(const std::map<std::string, std::string>& values, const std::map<std::string, bool>& flags,
                      TPreferences& preferences, std::string& error) {
  if (const auto stop = Value(values, "--stop")) {
    if (*stop == "end") {
      preferences.stopRule = TStopRule::End;
    } else if (*stop == "decided") {
      preferences.stopRule = TStopRule::Decided;
    } else if (*stop == "reliable") {
      preferences.stopRule = TStopRule::Reliable;
    } else {
      error = "--stop принимает end, decided или reliable, а не «" + *stop + "»";
      return false;
    }
  }
  if (const auto strategy = Value(values, "--strategy")) {
    if (*strategy == "significance") {
      preferences.questionOrder = TQuestionOrder::Significance;
    } else if (*strategy == "information") {
      preferences.questionOrder = TQuestionOrder::Information;
    } else {
      error = "--strategy принимает significance или information, а не «" + *strategy + "»";
      return false;
    }
  }
  // Only the presence of the flag counts; the bool stored with it is not looked at.
  if (flags.count("--no-settle") != 0) preferences.settleOutcomes = false;
  return true;
}

// Faults of the command line are all found before the case file is read, and give the usage
// status; from the thread limit on, a fault gives the failure status. A refused case stops
// nothing: the other cases, the text and the report still come out, and only the status tells of
// it.
int BatchCommand(const std::vector<std::string>& positional, const std::map<std::string, std::string>& values,
                 const std::map<std::string, bool>& flags, const TBaseLoader& load) {
  if (positional.size() != 2) return Usage("нужны имена файлов БАЗА и СЛУЧАИ");
  const bool diff = flags.count("--diff") != 0;
  const std::string& basePath = positional[0];
  const std::string& casesPath = positional[1];
  TBatchOptions options;
  // Has to come before ParseRuleOptions, because it resets the preferences to their defaults and
  // would undo --stop, --strategy and --no-settle.
  if (const auto status = ParseBatchOptions(values, options, Usage)) return *status;
  if (std::string error; !ParseRuleOptions(values, flags, options.preferences, error)) return Usage(error);
  const bool compare = flags.count("--compare") != 0;
  if (compare && (Value(values, "--stop") || Value(values, "--strategy"))) {
    return Usage("--compare сам перебирает порядки вопросов и правила остановки: --stop и --strategy с ним не нужны");
  }
  const std::optional<std::string> report = Value(values, "--report");
  if (report && !EndsWith(*report, ".csv") && !EndsWith(*report, ".html") && !EndsWith(*report, ".htm")) {
    return Usage("--report пишет файл .csv или .html, а не «" + *report + "»");
  }
  if (report) {
    const auto password = Value(values, "--read-password-file");
    // The save at the end replaces the file of that name, so a report that is also an input would
    // cost the user the base, the cases or, below, the password file.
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
    // Found before the run, not by the save at its end.
    const std::string place = OutputPlaceFault(*report);
    if (!place.empty()) return Usage("файл отчёта «" + *report + "»: " + place + "; отчёт записать некуда");
  }

  {
    struct stat info {};
    // A base that stat cannot reach counts as size 0, which sets no limit on threads; the failure
    // itself is left to the checks and the load that follow.
    const std::uint64_t size = stat(basePath.c_str(), &info) == 0 && info.st_size > 0 ? info.st_size : 0;
    const unsigned threads = ThreadsWithinMemory(options.threads, size);
    // Told only when the user named a number with --threads; a default lowered for memory is
    // applied without a word.
    if (options.threads != 0 && threads < options.threads) {
      std::cerr << "okb: потоков " << threads << " вместо " << options.threads
                << ": у каждого своя копия базы знаний, и больше не уместится в памяти\n";
    }
    options.threads = threads;
  }

  if (ForeignHeadCode(basePath) != okb::kOk) {
    // Told as every command tells it, before the digest reads the whole file.
    TOstrel engine;
    // Called for the message it prints; the command fails whatever it returns.
    load(engine, basePath);
    return kExitFailure;
  }
  TCaseFile file;
  if (!ReadCases(casesPath, file)) return kExitFailure;
  int error = 0;
  const std::string digest = FileDigest(basePath, &error);
  TCaseFileResult fault;
  // The scale is looked at only when the base check has passed, so fault holds the first fault
  // found, and one message serves both.
  if ((!digest.empty() && !CheckCaseFileBase(file, digest, fault)) ||
      !AdaptCaseFileScale(file, options.preferences, options.method == TCaseMethod::Certainty, fault)) {
    std::cerr << "okb: файл случаев «" << casesPath << "»: " << ShownControls(fault.Text()) << '\n';
    return kExitFailure;
  }

  TBatchHeading heading;
  heading.baseName = BaseName(basePath);
  heading.casesName = BaseName(casesPath);
  heading.reliable = options.reliable;
  heading.missingUnknown = options.missingUnknown;
  heading.unknownByProbability = options.method == TCaseMethod::Probability;
  heading.stopRule = options.preferences.stopRule;
  heading.questionOrder = options.preferences.questionOrder;
  heading.settleOutcomes = options.preferences.settleOutcomes;
  // Only the HTML page needs the tracked values, so a CSV report or none at all runs without them.
  // CompareCommand sets this anew for each of its runs.
  options.trackTop = report && !EndsWith(*report, ".csv");
  bool first = true;
  TLearnTemplate texts;  // for --diff, from the first engine as loaded
  // The first engine is loaded as every okb command loads a base; the
  // helpers' own copies quietly, a helper that cannot (a read password)
  // leaving its part to the first.
  const TEngineLoader loader = [&](TOstrel& engine) {
    // first is a plain bool with no lock, and this branch also writes heading and texts, so the
    // first call must have returned before other threads call the loader.
    if (first) {
      first = false;
      if (!load(engine, basePath)) return false;
      if (diff) texts = TemplateOfEngine(engine);
      // Counted from zero on each first load: a comparison comes through here once a run, and
      // without the reset six runs would show six times the evidences.
      heading.evidences = 0;
      for (const TQuestion* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
        // Evidences the base itself leaves ignored are not counted, so the heading can show fewer
        // than the list holds.
        if (q->State != Ignored) ++heading.evidences;
      }
      heading.outcomes = engine.Hypotheses()->Count();
      return true;
    }
    return engine.Load(basePath.c_str(), nullptr).code == okb::kOk;
  };

  // At a terminal the line is rewritten in place and wiped at the end; with
  // --progress elsewhere (a log) a line a second is added, and the last one
  // stays. Scripts that ask for neither see no progress at all.
  const bool terminal = isatty(STDERR_FILENO) == 1;
  const bool asked = flags.count("--progress") != 0;
  const auto start = std::chrono::steady_clock::now();
  auto last = start;
  bool shown = false;
  const auto line = [&](std::size_t done) {
    return "Случаев проведено: " + std::to_string(done) + " из " + std::to_string(file.cases.size());
  };
  const auto progress = [&](std::size_t done) {
    const auto now = std::chrono::steady_clock::now();
    // Nothing is shown during the first second, so a short batch leaves no trace. In a log, calls
    // at 0.4 s, 1.2 s and 1.9 s add one line, at 1.2 s; the next can come at 2.2 s.
    if (!(terminal || asked) || now - start < std::chrono::seconds(1)) return;
    if (terminal) {
      std::cerr << '\r' << line(done) << std::flush;
      // Remembers that a line stands on the terminal, so that it is wiped before the results and
      // no blanks are written when there was none.
      shown = true;
    } else if (now - last >= std::chrono::seconds(1)) {
      std::cerr << line(done) << '\n' << std::flush;
      last = now;
    }
  };
  if (compare) {
    // Each run's first engine is loaded as okb loads a base, a read password
    // included.
    return CompareCommand([&](TOstrel& engine) { return loader(engine); }, [&first] { first = true; }, file, options,
                          heading, report, progress, shown);
  }
  std::vector<TCaseResult> results;
  TBatchSummary summary;
  if (!RunBatch(loader, file, options, results, summary, progress)) return kExitFailure;
  // The blanks must cover the longest progress line: 23 columns of words and spaces besides its
  // two numbers, so 31 for 1500 cases.
  if (shown) std::cerr << "\r" << std::string(60, ' ') << "\r" << std::flush;
  // The one-second spacing can skip the last count, so the full one is added here; a log asked for
  // with --progress gets it even from a batch shorter than a second.
  if (asked && !terminal) std::cerr << line(file.cases.size()) << '\n';

  for (const TCaseResult& r : results) {
    if (r.refused) {
      // Names and reasons can carry text from the case file, so control characters are made
      // visible before they reach the terminal.
      std::cerr << "okb: случай «" << ShownControls(r.name) << "» (строка " << r.row
                << ") отвергнут: " << ShownControls(r.reason) << '\n';
    }
  }
  std::cout << BatchText(heading, results, summary) << std::flush;
  int status = summary.refused > 0 ? kExitFailure : kExitOk;
  TDisagreements found;
  bool diffFound = false;
  if (diff) {
    TLearnOptions learnOptions;
    learnOptions.method = options.method;
    learnOptions.preferences = options.preferences;
    // Has to follow RunBatch, whose first load filled texts. It works through the case file again
    // with the same method and preferences as the batch.
    diffFound = FindDisagreements(file, texts, learnOptions, found, fault);
    if (diffFound) {
      std::cout << '\n' << DisagreementsText(texts, found, EntryPlaces(basePath)) << std::flush;
    } else {
      std::cerr << "okb: --diff: файл случаев «" << casesPath << "»: " << fault.Text() << '\n';
      // The batch results stand: the report is still written below, only without the section on
      // rules.
      status = kExitFailure;
    }
  }
  if (report) {
    // Whatever is not .csv is written as a page, which is right because the check of the name
    // above let through only .csv, .html and .htm.
    std::string text = EndsWith(*report, ".csv") ? BatchCsv(heading, results, summary)
                                                 : BatchHtml(heading, results, summary);
    if (diffFound && !EndsWith(*report, ".csv")) text = WithSection(std::move(text), DisagreementsHtml(texts, found));
    if (!WriteReport(*report, text)) status = kExitFailure;
  }
  if (!std::cout) status = kExitFailure;
  return status;
}

// Replays one case in the session it is given and writes only to out and err, so the caller
// decides where the text goes. basePath serves only for the digest that ties the case file to its
// base; nothing is loaded from it here.
int ReplayCaseCommand(TConsultationSession& session, const std::string& basePath, const std::string& casePath,
                      const std::optional<std::string>& row, std::ostream& out, std::ostream& err) {
  TCaseFile file;
  TCaseFileResult fault = ReadCaseFile(casePath, file);
  // Each step runs only when the one before it passed, so fault still holds the first fault when
  // it is printed.
  if (!fault.Ok() || !CheckCaseFileBase(file, FileDigest(basePath), fault) ||
      !AdaptCaseFileScale(file, session.Preferences(), fault)) {
    err << "okb: файл случаев «" << casePath << "»: " << ShownControls(fault.Text()) << '\n';
    return kExitFailure;
  }
  const TCase* chosen = nullptr;
  if (row) {
    double value = 0;
    // A text that is no number leaves chosen null and so ends in the same message as a row that
    // does not exist.
    if (ParseNumber(*row, value)) {
      for (const TCase& c : file.cases) {
        // Compared as numbers, not as text: "7", "+7" and "7.0" all find row 7, and "7.5" finds
        // none.
        if (c.row == value) chosen = &c;
      }
    }
    if (chosen == nullptr) {
      err << "okb: в файле «" << casePath << "» нет случая в строке «" << *row << "»; случаи начинаются в строках";
      // The rows are listed because they are line numbers of the file, which the user cannot guess
      // by counting cases.
      for (const TCase& c : file.cases) err << ' ' << c.row;
      err << "\nСправка: okb consult --help\n";
      return kExitUsage;
    }
  } else if (file.cases.size() == 1) {
    // With a single case there is nothing to choose, so --row may be left out.
    chosen = &file.cases[0];
  } else {
    err << "okb: в файле «" << casePath << "» " << file.cases.size()
        << " случаев; выберите один параметром --row N (номер его строки в файле:";
    for (const TCase& c : file.cases) err << ' ' << c.row;
    err << ")\nСправка: okb consult --help\n";
    return kExitUsage;
  }
  // For each answer the callback prints the session's question lines, turned from Windows-1251
  // into UTF-8, and then the text of the answer. When the replay stops at a fault, the questions
  // already printed stay in out and the reason goes to err.
  if (!ReplayCase(session, *chosen, fault, [&](const TCaseAnswer& a) {
        for (const std::string& line : session.QueryLines()) out << Cp1251ToUtf8(line) << '\n';
        out << "Ответ: " << ShownControls(a.text) << '\n';
      })) {
    err << "okb: файл случаев «" << casePath << "»: " << ShownControls(fault.Text()) << '\n';
    return kExitFailure;
  }
  out << "Случай «" << ShownControls(chosen->name) << "» воспроизведён: ответов " << chosen->answers.size() << '\n';
  return kExitOk;
}

}  // namespace okb::cli
