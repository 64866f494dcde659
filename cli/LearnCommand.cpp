/*
 * Learns the probabilities of a knowledge base from cases with known outcomes, and either saves
 * the base, cross-checks the learning by folds or lists where a written base disagrees with the
 * cases. LearnCommand settles the options first, then reads the cases and a template of texts,
 * taken from a sample base or a plain list of evidences, and hands both to one of the three modes.
 * Faults go to the error stream and results to standard output. The fold helpers give the same
 * per-part figures as text, CSV and HTML.
 */
#include "LearnCommand.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <unordered_set>

#include "AtomicFile.h"
#include "BatchReport.h"
#include "CFormat.h"
#include "CaseCommandParts.h"
#include "CaseLearning.h"
#include "CaseReplay.h"
#include "Cp1251.h"
#include "FileIdentity.h"
#include "FileReasons.h"
#include "MemoryLoad.h"
#include "Okb.h"

namespace okb::cli {

using namespace cases;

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

// Also passed to ParseBatchOptions, so that a fault in an option shared with okb batch points to
// the help of okb learn.
int LearnUsage(const std::string& message) {
  std::cerr << "okb: " << message << "\nСправка: okb learn --help\n";
  return kExitUsage;
}

// Serves both as the loader of each fold's base and as the trial load before a base is saved, so
// both go through the same parser.
bool LoadLearnedText(TOstrel& engine, const std::string& text) {
  return LoadKnowledgeBaseText(engine, text).Ok();
}

std::string FoldRows(const std::vector<TFoldResult>& folds) {
  std::string out = "\nПо частям:\n";
  for (const TFoldResult& f : folds) {
    const TBatchSummary& s = f.summary;
    out += "Часть " + std::to_string(f.fold) + ": случаев " + std::to_string(s.cases) + ", отвергнуто " +
           std::to_string(s.refused);
    // Without a case of known outcome there is nothing to score, and the percentages would divide
    // by zero. Otherwise they are shares of the cases with an outcome, not of all cases: 3 of 8
    // first gives 37.5 %. The factor 100.0 comes first to keep the division out of integers.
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

// The rows follow the batch CSV as lines starting with "#", which keeps them apart from the table
// of cases. They end in CRLF.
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

// Only numbers are put into the table, so nothing here needs escaping; a text column would need
// HtmlEscaped.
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

}  // namespace

// The order of the checks matters: everything the command line alone can show is refused with the
// usage status before a case is read, so a wrong option costs no long run. From reading the cases
// on, most faults return the failure status; only a fold count above the number of cases is still
// a usage error.
int LearnCommand(const std::vector<std::string>& positional, const std::map<std::string, std::string>& values,
                 const std::map<std::string, bool>& flags, const TBaseLoader& load) {
  if (positional.size() != 1) return LearnUsage("нужно имя одного файла СЛУЧАИ");
  const std::string& casesPath = positional[0];
  const std::optional<std::string> basePath = Value(values, "--base");
  const std::optional<std::string> textsPath = Value(values, "--texts");
  // Equal means both were given or neither was.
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
  // The later code relies on exactly one mode being set: once the --diff and --folds branches have
  // returned, output is dereferenced without another test.
  if ((output ? 1 : 0) + (foldsText ? 1 : 0) + (diff ? 1 : 0) != 1) {
    return LearnUsage("нужен ровно один из параметров: -o ВЫХОД.okb, --folds K или --diff");
  }
  // The --diff branch dereferences basePath on the strength of this check.
  if (diff && !basePath) return LearnUsage("--diff сравнивает случаи с базой: нужен --base БАЗА.okb");
  TLearnOptions learnOptions;
  if (const auto alpha = Value(values, "--alpha")) {
    double value = 0;
    // Written as a negation so that a NaN, for which every comparison is false, is refused as
    // well. Values above 1e6 are refused too.
    if (!ParseNumber(*alpha, value) || !(value > 0) || value > 1e6) {
      return LearnUsage("--alpha ждёт число больше 0, а не «" + *alpha + "»");
    }
    learnOptions.alpha = value;
  }
  TBatchOptions batch;
  if (const auto status = ParseBatchOptions(values, batch, LearnUsage)) return *status;
  // Learning must read an answer by the same method and scale as the replay of the folds, so both
  // take these settings from one parse.
  learnOptions.method = batch.method;
  learnOptions.preferences = batch.preferences;
  double folds = 0;
  // The number is parsed as a double, so the comparison with floor refuses 2.5. The bound of 1e9
  // keeps the later casts to 32-bit integers in range. Whether there are enough cases can only be
  // checked once the file is read.
  if (foldsText && (!ParseNumber(*foldsText, folds) || folds != std::floor(folds) || folds < 2 || folds > 1e9)) {
    return LearnUsage("--folds ждёт целое число от 2 до числа случаев, а не «" + *foldsText + "»");
  }
  const std::optional<std::string> report = Value(values, "--report");
  if (report && output) return LearnUsage("--report пишет отчёт --folds или --diff, а не обучение (-o)");
  // Must stand before the general check below, which would let a .csv through.
  if (report && diff && !EndsWith(*report, ".html") && !EndsWith(*report, ".htm")) {
    return LearnUsage("отчёт --diff — страница .html, а не «" + *report + "»");
  }
  if (report && !EndsWith(*report, ".csv") && !EndsWith(*report, ".html") && !EndsWith(*report, ".htm")) {
    return LearnUsage("--report пишет файл .csv или .html, а не «" + *report + "»");
  }
  // Each input is paired with the words that name it in the message, so the user learns which file
  // the output would overwrite.
  std::vector<std::pair<std::string, std::string>> inputs = {{casesPath, "файл случаев"}};
  if (basePath) inputs.emplace_back(*basePath, "база-образец --base");
  if (textsPath) inputs.emplace_back(*textsPath, "файл свидетельств --texts");
  if (const auto password = Value(values, "--read-password-file")) inputs.emplace_back(*password, "файл пароля");
  // The cast gives both list elements one type: output is not const and report is, and without it
  // the type of the list could not be deduced.
  for (const std::optional<std::string>* written : {static_cast<const std::optional<std::string>*>(&output), &report}) {
    if (!*written) continue;
    for (const auto& [path, what] : inputs) {
      if (IsSameFile(**written, path)) {
        return LearnUsage("выходной файл «" + **written + "» — это " + what + "; okb никогда не пишет поверх входного файла");
      }
    }
    // An existing output that is no regular file is turned away here, not after the learning is
    // done.
    const std::string reason = NotRegularFileReason(**written);
    if (!reason.empty()) {
      return LearnUsage("выходной файл «" + **written + "»: " + reason + "; okb записывает только обычные файлы");
    }
  }
  if (output && report && IsSameFile(*output, *report)) return LearnUsage("отчёт и база — один файл");

  TCaseFile file;
  if (!ReadCases(casesPath, file)) return kExitFailure;
  TCaseFileResult fault;
  if (!AdaptCaseFileScale(file, batch.preferences, fault)) {
    std::cerr << "okb: файл случаев «" << casesPath << "»: " << fault.Text() << '\n';
    return kExitFailure;
  }
  // Case i goes to part i mod K, so K up to the number of cases gives every part at least one.
  // With 5 cases and --folds 6, part 5 would stay empty.
  if (foldsText && folds > static_cast<double>(file.cases.size())) {
    return LearnUsage("--folds " + *foldsText + ": в файле «" + casesPath + "» всего " +
                      std::to_string(file.cases.size()) + " случаев, частей не может быть больше");
  }

  // Filled from the sample base or from the list of evidences; the modes below work from it
  // without caring which one it was.
  TLearnTemplate texts;
  if (basePath) {
    // The engine is gone at the end of this block while the template is used to the end of the
    // command, so the template must not refer into it.
    TOstrel engine;
    if (!load(engine, *basePath)) return kExitFailure;
    // A protected base keeps its text from anyone without its edit password;
    // a learned base in plain text would give that text away.
    if (output && engine.File().Format() != 0) {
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
    // A plain list of evidences has no description of its own, so one is made from the name of the
    // case file.
    if (!ParseEvidenceTexts(bytes, "Обучена по случаям «" + BaseName(casesPath) + "»", texts, fault)) {
      std::cerr << "okb: файл свидетельств «" << *textsPath << "»: " << fault.Text() << '\n';
      return kExitFailure;
    }
  }
  // Shared by the three modes: it names the case file, prints the fault and yields the exit status
  // to return.
  const auto casesFault = [&](const TCaseFileResult& f) {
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
      // The two file names come from the user and may hold characters such as "&" or "<", hence
      // HtmlEscaped. The page carries its own style and refers to no other file.
      std::string page =
          "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>Расхождения со случаями</title>\n"
          "<style>\nbody { font-family: sans-serif; margin: 1.5em; color: #222; }\n"
          "table { border-collapse: collapse; }\nth, td { border: 1px solid #bbb; padding: 0.25em 0.6em; }\n"
          "th { background: #eee; }\ntd.n { text-align: right; }\n</style>\n</head>\n<body>\n<h1>База знаний " +
          HtmlEscaped(heading.baseName) + " и случаи " + HtmlEscaped(heading.casesName) + "</h1>\n" +
          DisagreementsHtml(texts, found) + "</body>\n</html>\n";
      // A report that can't be written changes only the exit status; the table has already been
      // printed.
      if (!WriteReport(*report, page)) status = kExitFailure;
    }
    // The flush above has pushed the text out, so a full disk or a closed output shows in the
    // stream's state by now.
    if (!std::cout) status = kExitFailure;
    return status;
  }

  if (foldsText) {
    std::vector<TCaseResult> results;
    TBatchSummary summary;
    std::vector<TFoldResult> perFold;
    // Only an unset thread count is worked out here; a number given with --threads is taken as it
    // is.
    if (batch.threads == 0) {
      // As okb batch: every thread holds a model of its own, some four times
      // its text, and a learned text has a rule, some 24 bytes, for every
      // outcome and evidence.
      constexpr std::uint64_t kModelsBudget = 1ull << 30;
      std::uint64_t outcomes = texts.outcomes.size();
      // A template without outcomes leaves them to the cases, so the distinct names are counted;
      // the set drops repeats.
      if (outcomes == 0) {
        std::unordered_set<std::string> names;
        for (const TCase& c : file.cases) names.insert(c.outcome);
        outcomes = names.size();
      }
      // 100 outcomes and 500 evidences give 100 * 500 * 96 = 4,800,000 bytes a model, so 223 fit
      // in the budget and the processors set the limit. With 1000 outcomes and 20,000 evidences a
      // model takes 1.92 billion bytes, the quotient is 0 and the clamp raises it to 1. The lower
      // bound of 1 here prevents a division by zero when there are no evidences.
      const std::uint64_t model = std::max<std::uint64_t>(1, outcomes * texts.evidences.size() * 24 * 4);
      // clamp needs its upper bound to be no less than the lower one, so UsableProcessors must
      // return at least 1.
      batch.threads = static_cast<unsigned>(std::clamp<std::uint64_t>(kModelsBudget / model, 1, UsableProcessors()));
    }
    // Progress rewrites one line with carriage returns, which would only litter a log, so it is
    // shown on a terminal alone.
    const bool showProgress = isatty(STDERR_FILENO) == 1;
    const auto start = std::chrono::steady_clock::now();
    bool shown = false;
    const auto progress = [&](std::int32_t done) {
      // Nothing appears in the first second, so a short run leaves the terminal untouched. The
      // steady clock does not jump when the system time is set.
      if (!showProgress || std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) return;
      std::cerr << "\rЧастей проверено: " << done << " из " << static_cast<int>(folds) << std::flush;
      shown = true;
    };
    const bool validated = CrossValidate(file, texts, learnOptions, batch, static_cast<std::int32_t>(folds),
                                         LoadLearnedText, results, summary, perFold, fault, progress);
    // Sixty blanks cover the longest progress line: even with two ten-digit counts it takes 42
    // columns. It is wiped before a fault is printed, which would otherwise run on from it.
    if (shown) std::cerr << "\r" << std::string(60, ' ') << "\r" << std::flush;
    if (!validated) return casesFault(fault);
    TBatchHeading heading;
    // Each part is tested on a base learned from the others, so --folds 5 is described as learned
    // from 4 parts of 5.
    heading.baseName = (basePath ? BaseName(*basePath) : BaseName(*textsPath)) +
                       FormatC(", обучена по %d частям из %d", static_cast<int>(folds) - 1, static_cast<int>(folds));
    heading.casesName = BaseName(casesPath);
    heading.evidences = static_cast<std::int32_t>(texts.evidences.size());
    heading.outcomes = static_cast<std::int32_t>(summary.outcomes.size());
    heading.reliable = batch.reliable;
    heading.missingUnknown = batch.missingUnknown;
    // Refused cases are told on the error stream, apart from the summary on standard output. One
    // of them is enough for the failure status, though the summary and the report are still
    // written.
    for (const TCaseResult& r : results) {
      if (r.refused) std::cerr << "okb: случай «" << r.name << "» (строка " << r.row << ") отвергнут: " << r.reason << '\n';
    }
    std::cout << BatchText(heading, {}, summary) << FoldRows(perFold) << std::flush;
    int status = summary.refused > 0 ? kExitFailure : kExitOk;
    if (report) {
      // The extension was checked above, so whatever is not .csv here is .html or .htm.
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
    // The text is loaded once as any base would be, before the output file is touched: if that
    // fails, a file already under that name stays as it was. The inner block frees the trial model
    // before the save.
    TOstrel check;
    if (!LoadLearnedText(check, text)) {
      std::cerr << "okb: обученная база знаний не загружается; файл «" << *output << "» не записан\n";
      return kExitFailure;
    }
  }
  int writeError = 0;
  // Any result but 0 is a failure, with its reason in writeError.
  if (WriteFileAtomically(*output, text.data(), text.size(), &writeError) != 0) {
    std::cerr << "okb: не удалось записать базу знаний в файл «" << *output << "»: " << FileErrorReasonUtf8(writeError)
              << "; прежний файл не изменён\n";
    return kExitFailure;
  }
  std::int32_t rules = 0;
  for (const TLearnedOutcome& o : learned.outcomes) rules += static_cast<std::int32_t>(o.rules.size());
  std::cout << "Обучено по случаям: " << learned.cases << "; исходов " << learned.outcomes.size() << ", правил "
            << rules << FormatC(", α = %g", learnOptions.alpha) << "\n";
  // Only a sample base has earlier rules to compare with; a list of evidences has none.
  if (basePath) {
    const TLearnChanges c = CompareLearned(texts, learned);
    std::cout << "По сравнению с образцом: правил изменено " << c.changed << ", добавлено " << c.added << ", убрано "
              << c.removed << ", априорных вероятностей изменено " << c.priorsChanged << '\n';
    // kept holds indexes into the template's outcomes, not into the learned ones. The names are in
    // Windows-1251 and are converted for output.
    for (const std::int32_t h : c.kept) {
      std::cout << "Исход «" << Cp1251ToUtf8(texts.outcomes[static_cast<std::size_t>(h)].name)
                << "» не встречается в случаях и оставлен, как в образце\n";
    }
  }
  std::cout << "Записано в файл «" << *output << "»\n" << std::flush;
  // The base is already saved at this point; a failure status here means only that the messages
  // could not be printed.
  return std::cout ? kExitOk : kExitFailure;
}

}  // namespace okb::cli
