/*
 * Picks a Russian sentence by the fault's kind, adding the offending field, byte or number range
 * where the fault carries one. LoadFaultLine calls LoadFaultText and sets a heading before its
 * result. Fields quoted from the base pass through Shown, which converts them from Windows-1251 so
 * that they can stand among the UTF-8 literals. An empty string means there is no reason to show,
 * and it stays empty through both functions.
 */
#include "LoadFaultText.h"

#include <algorithm>

#include "Cp1251.h"
#include "Ostrel.h"

namespace okb {

namespace {

std::string Shown(const std::string& field) {
  std::string text = Cp1251ToUtf8(field);
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return "«" + text + "»";
}

// An empty field is refused explicitly, because all_of is true for an empty range. Signs, blanks
// and points fail too.
bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string LoadFaultText(const TLoadFault& f) {
  switch (f.kind) {
    case TLoadFaultKind::None:
      return {};
    case TLoadFaultKind::EvidenceLine:
      return "строка свидетельства должна кончаться парой CR LF, быть не длиннее 1022 знаков и не содержать "
             "табуляции и других управляющих знаков; раздел свидетельств кончается пустой строкой";
    case TLoadFaultKind::EmptyLine:
      return "пустая строка среди исходов или после последнего: в разделе исходов пустых строк быть не должно";
    case TLoadFaultKind::NameNotEnded:
      return "после названия исхода " + Shown(f.found) + " ожидалась запятая и априорная вероятность, а строка кончилась";
    case TLoadFaultKind::PriorNotEnded:
      return "после априорной вероятности ожидалась запятая и хотя бы одно правило (номер свидетельства, P(E|H), "
             "P(E|не H)), а строка кончилась";
    case TLoadFaultKind::PriorNotANumber:
      return "априорная вероятность должна быть числом от 0 до 1 (дробная часть через точку), а стоит " + Shown(f.found);
    case TLoadFaultKind::NumberNotEnded:
      return "после номера свидетельства " + Shown(f.found) + " ожидалась запятая и P(E|H), а строка кончилась";
    case TLoadFaultKind::UnknownEvidence: {
      std::string text = "свидетельства с номером " + Shown(f.found) + " нет: ";
      // A negative largestNumber means there is no range to give; with 4 the text ends in "номера
      // от 0 до 4".
      text += f.largestNumber < 0 ? std::string("в базе нет ни одного свидетельства")
                                  : "номера от 0 до " + std::to_string(f.largestNumber);
      // "0,5" read as the number 0 and a field 5: the comma was a decimal one.
      if (AllDigits(f.found) && AllDigits(f.previous)) {
        // With previous "0" and found "25" the hint shows «0,25» and «0.25». It is worded as a
        // condition, since two separate whole fields such as 1 and 99 pass the same test.
        text += "; если " + Shown(f.previous + "," + f.found) + " — дробное число, пишите точку: " +
                Shown(f.previous + "." + f.found);
      }
      return text;
    }
    case TLoadFaultKind::IfTrueNotEnded:
      return "после P(E|H) ожидалась запятая и P(E|не H), а строка кончилась";
    case TLoadFaultKind::ProbabilityNotANumber:
      return "вероятность должна быть числом от 0 до 1 (дробная часть через точку), а стоит " + Shown(f.found);
    case TLoadFaultKind::IfFalseMissing:
      return "после P(E|H) и запятой ожидалась P(E|не H), а поле пусто";
    case TLoadFaultKind::FieldTooLong:
      return "поле длиннее 1023 знаков";
    case TLoadFaultKind::ControlCharacter:
      return "в строке исхода управляющий знак (код " + std::to_string(f.byte) +
             "): табуляция, перевод строки без возврата каретки или другой; строка должна кончаться парой CR LF";
    case TLoadFaultKind::CutOff:
      return "текст кончился посреди строки исхода: у исхода должны быть априорная вероятность и хотя бы одно правило";
    case TLoadFaultKind::NoOutcome:
      return "после свидетельств и пустой строки ожидался хотя бы один исход, а текст кончился";
  }
  // Reached only by a value outside the cases above.
  return {};
}

std::string LoadFaultLine(const TLoadFault& fault) {
  const std::string text = LoadFaultText(fault);
  // Without this test a fault of no kind would print the heading with nothing after it.
  return text.empty() ? text : "Причина: " + text;
}

}  // namespace okb
