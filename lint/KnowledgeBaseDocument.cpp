#include "KnowledgeBaseDocument.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "AtomicFile.h"
#include "PasswordLoop.h"
#include "Cp1251.h"
#include "LoadFaults.h"
#include "MemoryLoad.h"
#include "Ostrel.h"
#include "ResultCodes.h"
#include "Utf8Text.h"

namespace okb {

namespace {

const char kOpenFailedText[] = "Ошибка при открытии файла базы знаний";

// The reasons begin with a small letter: the message gives them a sentence of
// their own. Only Russian and Latin letters are turned, all the reasons use.
void CapitalizeFirstLetter(std::string& text) {
  if (text.empty()) return;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (byte(0) >= 'a' && byte(0) <= 'z') {
    text[0] = static_cast<char>(byte(0) - 'a' + 'A');
  } else if (text.size() >= 2 && byte(0) == 0xD0 && byte(1) >= 0xB0 && byte(1) <= 0xBF) {  // а..п
    text[1] = static_cast<char>(byte(1) - 0x20);
  } else if (text.size() >= 2 && byte(0) == 0xD1 && byte(1) >= 0x80 && byte(1) <= 0x8F) {  // р..я
    text[0] = static_cast<char>(0xD0);
    text[1] = static_cast<char>(byte(1) + 0x20);
  }
}

// The container reports only kOpenFailed or kShortWrite; errno, read right
// after the save, says why in the user's terms when the failing call left one.
std::string SaveFailureReason(std::int32_t code, int error) {
  if (error != 0) {
    std::string reason = FileErrorReasonUtf8(error);
    CapitalizeFirstLetter(reason);
    return reason + '.';
  }
  switch (code) {
    case kOpenFailed:
      return "Файл не удаётся создать или открыть для записи.";
    case kShortWrite:
      return "Записаны не все данные.";
    default:
      return "Код ошибки " + std::to_string(code) + ".";
  }
}

// The wait cursor (or whatever the window shows) for the life of the object.
class TBusy {
 public:
  explicit TBusy(const std::function<void(bool)>& busy) : busy_(busy) { busy_(true); }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;
  ~TBusy() { busy_(false); }

 private:
  const std::function<void(bool)>& busy_;
};

bool IsFile(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string UnrepresentableCharacterText(std::int32_t line, std::int32_t column) {
  return "Текст содержит символ, который нельзя записать в кодировке Windows-1251\n(" + std::to_string(line) +
         " строка, " + std::to_string(column) + " столбец)";
}

bool HasLoneLineEnds(std::string_view text) {
  for (std::size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
    if (text[i] == '\n') return true;
    if (text[i] == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') return true;
      ++i;
    }
  }
  return false;
}

void TKnowledgeBaseDocument::Error(std::string text, std::string file) const {
  dialogs_.tell(TDocumentNotice{TDocumentNotice::Kind::Error, std::move(text), std::move(file)});
}

std::string TKnowledgeBaseDocument::OpenFailure(const std::string& path, std::int32_t code) const {
  // The window's text, then what okb would say of the same file.
  const std::string reason = LoadFaultReason(path, code);
  if (reason.size() < 2) return kOpenFailedText;
  return std::string(kOpenFailedText) + ":\n" + reason.substr(2);
}

bool TKnowledgeBaseDocument::Load(const std::string& path) {
  fileName_ = path;
  TOstrelKNBFile file;
  file.SetMode(3);
  file.SetPurpose(2);
  TPasswordLoop loop;
  loop.prompt = dialogs_.editPassword;
  loop.tell = [this](TPasswordCase passwordCase) { Error(Cp1251ToUtf8(PasswordCaseText(passwordCase))); };
  const TOpenOutcome outcome = OpenForPurpose(
      TOpenPurpose::Editing,
      [&](const char* password) {
        if (password != nullptr) file.SetEditPassword(password);
        TBusy busy(dialogs_.busy);
        file.Load(password == nullptr ? path.c_str() : nullptr);
        TLoadResult result;
        result.code = file.ErrorCode();
        return result;
      },
      loop);
  if (outcome.cancelled) return false;
  const std::int32_t code = outcome.result.code;
  if (code != kOk) {
    if (outcome.passwordGiven) {
      Error(OpenFailure(path, code));
    } else if (code == kNotAKnowledgeBase) {
      Error(std::string(kOpenFailedText) + ":\nфайл имеет неправильный формат");
    } else if (code == kDamagedContainer || code == kReadPasswordNeeded || code == kWrongPassword) {
      Error(std::string(kOpenFailedText) + ":\nфайл повреждён или имеет неправильный формат");
    } else {
      Error(OpenFailure(path, code));
    }
    return false;
  }

  // The loaded base's passwords are never kept: it is saved protected again
  // only when the user types them anew.
  protected_ = file.Format() != 0;
  // The text ends at its first zero byte, as the loader reads it.
  std::string_view text(reinterpret_cast<const char*>(file.Data()), file.Length());
  text = text.substr(0, text.find('\0'));
  bool readAsUtf8 = false;
  if (LooksLikeUtf8(text)) {
    TDocumentQuestion question;
    question.kind = TDocumentQuestion::Kind::ReadAsUtf8;
    question.text =
        "Текст файла записан в кодировке UTF-8, а не Windows-1251.\n"
        "Прочитать его как UTF-8?\n\n"
        "Сохранённый текст будет записан в Windows-1251.";
    readAsUtf8 = dialogs_.ask(question);
  }
  const bool loneLineEnds = !readAsUtf8 && HasLoneLineEnds(text);
  // Text read as UTF-8, or with line ends the loader does not take, is not
  // yet what the file should hold: saving writes it anew, and closing asks.
  const bool modified = readAsUtf8 || loneLineEnds;
  {
    TBusy busy(dialogs_.busy);
    dialogs_.showText(text, readAsUtf8, modified);
  }
  modified_ = modified;
  if (loneLineEnds) {
    dialogs_.tell(TDocumentNotice{TDocumentNotice::Kind::Warning,
                                  "Строки файла кончаются одним знаком перевода строки (LF) или возврата "
                                  "каретки (CR), а не парой CR LF.\nВ таком виде файл не примет программа "
                                  "консультаций.\n\nТекст будет сохранён с концами строк CR LF.",
                                  std::string()});
  }
  return true;
}

bool TKnowledgeBaseDocument::ConfirmFault(const TSaveInput& input, TDocumentPlace& place) const {
  if (!input.checkBeforeSaving) return true;
  TOstrel engine;
  TDocumentQuestion question;
  question.kind = TDocumentQuestion::Kind::SaveWithFault;
  {
    TBusy busy(dialogs_.busy);
    const TResult loaded = LoadKnowledgeBaseText(engine, input.bytes);
    question.code = loaded.code;
    question.line = loaded.line;
    question.column = loaded.column;
    question.fault = loaded.fault;
  }
  if (question.code == kOk) return true;
  TCheckResult check;
  check.ran = true;
  check.code = question.code;
  check.line = question.line;
  check.column = question.column;
  check.fault = question.fault;
  question.text = CheckReport(check).text +
                  "\n\nБаза знаний с ошибкой не загрузится в программу консультаций.\nСохранить её всё равно?";
  if (dialogs_.ask(question)) return true;
  // Only the loader's faults of the text itself point into it.
  if (question.code == kUnknownEvidence || question.code == kSyntaxFault) {
    place.line = question.line;
    place.column = question.column;
  }
  return false;
}

bool TKnowledgeBaseDocument::Save(TSaveInput& input, bool quick, TDocumentPlace& place) {
  place = TDocumentPlace();
  // A text that has no file yet, or whose file is gone, is saved as the save
  // command saves it: the user names the file.
  quick = quick && IsFile(fileName_);
  const bool plain = !input.editPassword.typed;
  if (plain && input.readPassword.typed) {
    Error("Вы должны задать пароль на редактирование,\nт.к. задан пароль на чтение.");
    return false;
  }

  // Everything that could refuse the save is settled before the user is
  // asked for a file name.
  if (input.empty) {
    // An empty file is no knowledge base: the editor itself could not open it again.
    Error("Текст базы знаний пуст.\nПустой файл нельзя загрузить, поэтому он не сохраняется.");
    return false;
  }
  if (plain && input.firstCharacter < 32 && input.firstCharacter != '\n') {
    // A file that starts so is taken for a protected one when it is opened.
    Error("Текст начинается с управляющего символа (код " + std::to_string(input.firstCharacter) +
          ").\nТакой файл нельзя загрузить как открытый текст, поэтому он не сохраняется.\n"
          "Удалите этот символ или задайте пароль на редактирование.");
    place.line = 1;
    place.column = 1;
    return false;
  }
  if (quick && protected_ && plain) {
    // The loaded base's passwords are never kept: saving it protected again
    // needs them typed anew.
    Error("База знаний была защищена паролем, а поле пароля на редактирование пусто.\n"
          "Введите пароли и сохраните снова или сохраните её командой «Сохранить базу знаний...».");
    place.editPasswordEntry = true;
    return false;
  }
  if (protected_ && plain) {
    TDocumentQuestion question;
    question.kind = TDocumentQuestion::Kind::DropProtection;
    question.text =
        "База знаний была защищена паролем,\nа поле пароля на редактирование пусто.\n"
        "Сохранить её открытым текстом, без защиты?";
    if (!dialogs_.ask(question)) return false;
  }
  if (!input.representable) {
    Error(UnrepresentableCharacterText(input.badLine, input.badColumn) + ".\nЗамените его, чтобы сохранить базу знаний.");
    place.line = input.badLine;
    place.column = input.badColumn;
    return false;
  }
  if (!input.editPassword.representable) {
    Error(PasswordNotRepresentableText("Пароль на редактирование"));
    return false;
  }
  if (!input.readPassword.representable) {
    Error(PasswordNotRepresentableText("Пароль на чтение"));
    return false;
  }
  if (!ConfirmFault(input, place)) return false;

  const std::string name = quick ? fileName_ : dialogs_.saveFileName();
  if (name.empty()) return false;

  TOstrelKNBFile file;
  file.SetMode(3);
  file.SetContent(input.bytes.data(), static_cast<std::uint32_t>(input.bytes.size()));
  file.SetReadPassword(input.readPassword.bytes.Value().c_str());
  file.SetEditPassword(input.editPassword.bytes.Value().c_str());
  int error = 0;
  {
    TBusy busy(dialogs_.busy);
    errno = 0;
    file.Save(name.c_str());
    error = errno;
  }
  if (file.ErrorCode() != kOk) {
    // The previous file is left whole; the text stays modified so that
    // nothing is lost when the user closes.
    Error("Не удалось сохранить базу знаний в файле\n%1\n\n" + SaveFailureReason(file.ErrorCode(), error), name);
    return false;
  }
  fileName_ = name;
  protected_ = !plain;
  modified_ = false;
  return true;
}

bool TKnowledgeBaseDocument::MayDiscard(TDiscard when) const {
  if (!modified_) return true;
  const std::string question = when == TDiscard::BeforeLoading
                                   ? "База знаний изменена.\nЖелаете сохранить базу знаний перед загрузкой новой ?"
                                   : "База знаний изменена.\nЖелаете сохранить базу знаний перед выходом ?";
  switch (dialogs_.saveFirst(question)) {
    case TSaveFirst::Save:
      return dialogs_.save();
    case TSaveFirst::DoNotSave:
      return true;
    case TSaveFirst::Cancel:
      break;
  }
  return false;
}

bool TKnowledgeBaseDocument::MayCheck(const TSaveInput& input, TDocumentPlace& place) const {
  place = TDocumentPlace();
  if (input.empty) return false;
  if (!input.representable) {
    Error(UnrepresentableCharacterText(input.badLine, input.badColumn) + ".\nПроверка не произведена.");
    place.line = input.badLine;
    place.column = input.badColumn;
    return false;
  }
  return true;
}

bool TKnowledgeBaseDocument::Check(const TSaveInput& input, TCheckReport& report, TDocumentPlace& place) {
  if (!MayCheck(input, place)) return false;
  const char* temporary = std::getenv("TMPDIR");
  const std::string folder = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
  TCheckResult result;
  {
    TBusy busy(dialogs_.busy);
    result = CheckKnowledgeBaseText(engine_, input.bytes, folder);
  }
  report = CheckReport(result);
  if (report.caretToFault) {
    place.line = result.line;
    place.column = result.column;
  }
  return true;
}

}  // namespace okb
