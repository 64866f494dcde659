/*
 * Judges a base an engine has already tried to load: whether its text is UTF-8 rather than
 * Windows-1251, and which warnings it earns. The encoding is judged either from the file's bytes,
 * read again through the engine's file object, or from the texts a loaded engine holds, and both
 * ways end in the same notice on err. The warnings need the bytes, because each carries a line and
 * a column, while the totals of the closing line come from the engine. The engine must therefore
 * still hold the base and its file object when these functions run.
 */
#include "Lint.h"

#include <algorithm>
#include <map>
#include <vector>

#include "KnowledgeBaseLint.h"
#include "Okb.h"
#include "Ostrel.h"
#include "ResultCodes.h"
#include "Utf8Text.h"

namespace okb::cli {

// The limit of 10 warnings of one kind is written out in this text; it has to change together with
// kWarningsShownPerKind.
const char kLintHelp[] =
    "Использование: okb lint ФАЙЛ... [--all] [--read-password-file Ф]\n"
    "\n"
    "Проверяет каждую базу знаний, как okb check, а если ошибок нет, выводит замечания:\n"
    "места, которые загружаются, но вряд ли задуманы так, — правило, не меняющее\n"
    "вероятность (P(E|H) = P(E|не H)); вероятность 0 или 1, решающая исход одним ответом;\n"
    "априорная вероятность 0 или 1; повторное имя исхода; исход без имени; пробел в\n"
    "начале или в конце имени исхода (он входит в имя);\n"
    "свидетельство, названное в исходе дважды; свидетельство, которое не использует ни\n"
    "один исход, и свидетельство, которое используют только правила, не меняющие\n"
    "вероятность (оба никогда не задаются); повторный текст свидетельства; поле, которое\n"
    "не читается как число.\n"
    "Каждое замечание — строка «ФАЙЛ:СТРОКА:СТОЛБЕЦ: текст». Замечаний одного рода\n"
    "выводится не больше 10, об остальных говорит одна строка с их числом. Ошибка в\n"
    "тексте базы выводится так же: «ФАЙЛ:СТРОКА:СТОЛБЕЦ: ошибка: текст» (в стандартный\n"
    "поток ошибок). Текст, записанный в UTF-8, а не в Windows-1251, называется особым\n"
    "сообщением (код завершения 1), как и в okb check. Для нескольких файлов итоговая\n"
    "строка каждого начинается с имени файла.\n"
    "\n"
    "Код завершения: 0 — ошибок нет ни в одном файле (замечания могут быть); 1 — ошибка\n"
    "хотя бы в одной базе знаний или файл не удалось прочитать; 2 — ошибка в командной\n"
    "строке.\n"
    "\n"
    "  --all                    вывести все замечания, без ограничения числа одного рода\n"
    "  --read-password-file Ф   пароль на чтение из первой строки файла Ф (для всех файлов)\n";

bool ReadLoadedText(TOstrel& engine, std::string& text) {
  TOstrelKNBFile& file = engine.File();
  // The loader gives a large file's memory back as it reads; the bytes
  // come back here, and the file rewinds to its first content byte.
  if (!file.TakeBack()) return false;
  file.Load(nullptr);
  if (file.ErrorCode() != kOk) return false;
  text.clear();
  // The text is gathered in steps of 64 KiB, so the buffer stays the same size for a base of any
  // length.
  std::vector<std::uint8_t> buffer(1 << 16);
  for (;;) {
    const std::uint32_t n = file.GetBytes(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    if (n == 0) break;
    text.append(reinterpret_cast<const char*>(buffer.data()), n);
  }
  // A count of 0 ends the loop both at the end of the text and at a fault, so only the code tells
  // them apart. On false, text may hold the part read before the fault.
  return file.ErrorCode() == kOk || file.ErrorCode() == kEndOfData;
}

bool ReportUtf8Bytes(std::string_view text, const std::string& file, std::ostream& err) {
  if (!LooksLikeUtf8(text)) return false;
  err << "okb: " << Utf8TextNotice(file) << '\n';
  return true;
}

bool ReportUtf8Text(TOstrel& engine, const std::string& file, std::ostream& err) {
  std::string text;
  return ReadLoadedText(engine, text) && ReportUtf8Bytes(text, file, err);
}

bool ReportUtf8Names(const TOstrel& engine, const std::string& file, std::ostream& err) {
  // Every text a base holds, each ended by a line end, as the file has them,
  // judged in pieces of whole texts: a large base's texts are not copied
  // whole. They read as UTF-8 when no piece breaks its rules and one goes
  // beyond ASCII.
  constexpr std::size_t kPiece = 64 << 10;
  std::string texts;
  bool invalid = false;
  bool beyondAscii = false;
  // Runs after each text but acts only once 64 KiB are gathered, or at the last call. Since it
  // cuts between texts, a character of several bytes is never split, which would make good UTF-8
  // look broken.
  const auto judge = [&](bool last) {
    if (texts.size() < kPiece && !last) return;
    const bool ascii = std::all_of(texts.begin(), texts.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // The condition picks which flag is set. A piece of pure ASCII sets neither, because it reads
    // the same in both encodings.
    if (!ascii) (LooksLikeUtf8(texts) ? beyondAscii : invalid) = true;
    texts.clear();
  };
  for (const std::string& line : engine.DescriptionLineList()) texts.append(line).push_back('\n');
  for (const TQuestion* q = engine.Questions()->FirstItem(); q && !invalid; q = TQuestionsList::NextOf(q)) {
    texts.append(q->Text).push_back('\n');
    judge(false);
  }
  for (const THypotheses* h = engine.Hypotheses()->FirstItem(); h && !invalid; h = THypothesesList::NextOf(h)) {
    texts.append(h->Name).push_back('\n');
    judge(false);
  }
  // The rest, shorter than a piece, is judged here; without this call a small base would never be
  // judged. An empty rest counts as ASCII and changes nothing.
  judge(true);
  if (invalid || !beyondAscii) return false;
  err << "okb: " << Utf8TextNotice(file) << '\n';
  return true;
}

int PrintWarnings(TOstrel& engine, const std::string& file, std::ostream& out, std::ostream& err,
                  const TLintPrinting& printing) {
  std::string text;
  if (!ReadLoadedText(engine, text)) {
    err << "okb: текст базы знаний «" << file << "» не удалось прочитать ещё раз\n";
    return kExitFailure;
  }
  const std::vector<TLintWarning> warnings = LintKnowledgeBase(text);
  std::map<TLintKind, std::size_t> seen;
  // The pointers lead into warnings, which must not change until the notes are printed.
  std::map<TLintKind, const TLintWarning*> firstUnshown;
  for (const TLintWarning& w : warnings) {
    // Every warning is counted, shown or not. With 13 of a kind, ten are printed, the eleventh
    // fixes the place for the note, since emplace keeps the first entry, and the note says 13 - 10
    // = 3.
    if (++seen[w.kind] > kWarningsShownPerKind && !printing.all) {
      firstUnshown.emplace(w.kind, &w);
      continue;
    }
    out << file << ':' << w.line << ':' << w.column << ": " << w.text << '\n';
  }
  for (const auto& [kind, w] : firstUnshown) {
    out << file << ':' << w->line << ':' << w->column << ": и ещё " << seen[kind] - kWarningsShownPerKind
        << " таких замечаний, как выше, начиная с этого места (все покажет --all)\n";
  }
  if (printing.namedSummary) out << file << ": ";
  out << "Ошибки не обнаружены. Всего свидетельств: " << engine.Questions()->Count()
      << ", возможных исходов: " << engine.Hypotheses()->Count() << ", замечаний: " << warnings.size() << '\n';
  return kExitOk;
}

}  // namespace okb::cli
