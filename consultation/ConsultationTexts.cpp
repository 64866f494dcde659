/*
 * Supplies the fixed captions and messages for the run command, refused answers and failed loads.
 * The caption functions hand out references to constant texts, while LoadMessage builds a new
 * string by switching on the load code, since two of its messages carry a position in the file.
 */
#include "ConsultationTexts.h"

#include "CFormat.h"
#include "ResultCodes.h"

namespace okb {

const std::string& RunStartCaption() { return OKB_TEXT("&Начать консультацию"); }
const std::string& RunStartHint() { return OKB_TEXT("Начать консультацию с экспертной системой"); }
const std::string& RunResetCaption() { return OKB_TEXT("С&брос результатов"); }
const std::string& RunResetHint() { return OKB_TEXT("Возврат к исходным вероятностям результатов"); }
const std::string& ErrorCaption() { return OKB_TEXT("Ошибка!"); }
const std::string& WrongValueText() { return OKB_TEXT("Введено неверное значение"); }
const std::string& WrongPasswordText() { return OKB_TEXT("Неверный пароль"); }

std::string LoadMessage(std::int32_t code, std::int32_t line, std::int32_t column) {
  switch (code) {
    case kOk:
    case kReadPasswordNeeded:
      return {};
    case kUnknownEvidence:
      // The line goes before the column because the two %d of the text are filled in that order.
      return FormatC(OKB_TEXT("Ошибка при открытии файла базы знаний:\nв правиле вывода ссылка на "
                              "несуществующее свидетельство\n(%d строка, %d столбец)")
                         .c_str(),
                     line, column);
    case kSyntaxFault:
      return FormatC(
          OKB_TEXT("Синтаксическая ошибка в файле базы знаний\n(%d строка, %d столбец)").c_str(),
          line, column);
    case kNotAKnowledgeBase:
      return OKB_TEXT("Ошибка при открытии файла базы знаний:\nфайл имеет неправильный формат");
    // These three codes share one text, so a wrong password is told apart only by a caller that
    // tests the code and shows WrongPasswordText itself.
    case kDamagedContainer:
    case kEditPasswordNeeded:
    case kWrongPassword:
      return OKB_TEXT(
          "Ошибка при открытии файла базы знаний:\nфайл повреждён или имеет неправильный формат");
    // A code without a case still gives a text, so a failure does not look like the empty success
    // result.
    default:
      return OKB_TEXT("Ошибка при открытии файла базы знаний");
  }
}

}  // namespace okb
