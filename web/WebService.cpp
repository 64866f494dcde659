/*
 * Turns an HTTP method, target and body into a complete answer, without touching a socket. Handle
 * picks the route; for a consultation action ParseStep reads the JSON body, Replay puts the whole
 * consultation into the base's session, and a writer then reads its answer out of that session.
 * The client therefore carries the state: each such request brings all its answers again. The
 * session and the cached outcome texts of a base are changed without a lock, so one service must
 * be used by one thread at a time. The engine's texts are Windows-1251 and are converted to UTF-8
 * on their way into JSON.
 */
#include "WebService.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "AnswerText.h"
#include "CaseFile.h"
#include "CFormat.h"
#include "CaseReplay.h"
#include "ConsultationTexts.h"
#include "Cp1251.h"
#include "Explanation.h"
#include "ListRows.h"
#include "Protocol.h"
#include "WebAssets.h"

namespace okb::web {

using nlohmann::json;

namespace {

constexpr char kJson[] = "application/json; charset=utf-8";

std::string Utf8(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

json Lines(const std::vector<std::string>& cp1251) {
  json out = json::array();
  for (const std::string& l : cp1251) out.push_back(Utf8(l));
  return out;
}

// The float as the shortest decimal that reads back as the same float, so
// that a client gets the engine's probability exactly without noise digits.
double Exact(float value) {
  // The locale-free conversions print and read as "%.*g", strtof and strtod
  // do in the C locale; a step prints one per outcome, 10,000 on a large base.
  char text[32];
  char* end = text;
  // Nine significant digits are enough to tell any two floats apart, so the loop ends with a text
  // that reads back exactly, if not sooner. For 0.1f six digits give "0.1", which already reads
  // back as the same float. A NaN equals nothing, so it runs through all four lengths.
  for (int digits = 6; digits <= 9; ++digits) {
    end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits).ptr;
    float back = 0.0f;
    std::from_chars(text, end, back);
    if (back == value) break;
  }
  // The same text is read again as a double: 0.1f becomes the double 0.1, not 0.10000000149011612,
  // which a plain widening would give and the JSON writer would print.
  double exact = 0.0;
  std::from_chars(text, end, exact);
  return exact;
}

std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

TWebResponse Json(int status, const json& j) { return {status, kJson, Dump(j), {}}; }
TWebResponse Fault(int status, const std::string& message) { return Json(status, json{{"error", message}}); }
TWebResponse NotFound() { return Fault(404, "нет такой страницы или базы знаний"); }

std::string Number(std::int64_t evidence) { return "№" + std::to_string(evidence); }

// ---- The request body ----

struct TStepRequest {
  // Holds when the body has no "method": the answers are then read as certainty factors.
  bool certainty = true;
  TCase consultation;
  // Runs parallel to consultation.answers: typed[k] is the text of answers[k], and StepText pairs
  // them by that index.
  std::vector<std::string> typed;  // the answers' texts as sent
  std::int64_t outcome = -1;
};

// Reads {"method":"cf"|"p","answers":[[N,"TEXT"],...],"off":[N,...]}, with
// "outcome":K when withOutcome. False with a Russian message.
bool ParseStep(std::string_view body, bool withOutcome, TStepRequest& request, std::string& error) {
  json j;
  // parse_error derives from json::exception, so it has to be caught first; only it knows the byte
  // where reading stopped.
  try {
    j = json::parse(body.begin(), body.end());
  } catch (const json::parse_error& e) {
    error = "тело запроса — не JSON (ошибка около байта " + std::to_string(e.byte) + ")";
    return false;
  } catch (const json::exception&) {
    // A number beyond a double's range, 1e400, is refused by the reader apart.
    error = "тело запроса — не JSON: число вне пределов";
    return false;
  }
  if (!j.is_object()) {
    error = "тело запроса должно быть объектом JSON";
    return false;
  }
  // An "outcome" sent to an action that takes none is refused here as an unknown field, like a
  // misspelt key.
  for (const auto& [key, value] : j.items()) {
    if (key != "method" && key != "answers" && key != "off" && !(withOutcome && key == "outcome")) {
      error = "неизвестное поле «" + key + "»";
      return false;
    }
  }
  // Read before the answers, whatever the order of the keys in the body, because each answer below
  // takes its method from request.certainty.
  if (const auto m = j.find("method"); m != j.end()) {
    if (!m->is_string() || (*m != "cf" && *m != "p")) {
      error = "поле method принимает \"cf\" (коэффициент уверенности) или \"p\" (вероятность)";
      return false;
    }
    request.certainty = *m == "cf";
  }
  // True for signed and unsigned integers but not for 3.0, which the reader keeps as a
  // floating-point number.
  const auto isNumber = [](const json& v) { return v.is_number_integer(); };
  if (const auto a = j.find("answers"); a != j.end()) {
    if (!a->is_array()) {
      error = "поле answers должно быть списком пар [номер свидетельства, \"ответ\"]";
      return false;
    }
    std::set<std::int64_t> seen;
    std::int32_t column = 0;
    for (const json& pair : *a) {
      ++column;
      const std::string which = "ответ " + std::to_string(column);
      if (!pair.is_array() || pair.size() != 2 || !isNumber(pair[0]) || !pair[1].is_string()) {
        error = which + ": нужна пара [номер свидетельства, \"ответ\"]";
        return false;
      }
      // The reader keeps a non-negative number as unsigned, and one above the signed range would
      // wrap: 18446744073709551615 would turn into -1. Anything above INT32_MAX becomes 2147483648
      // instead, which the range check below refuses.
      const std::int64_t evidence = pair[0].is_number_unsigned() && pair[0].get<std::uint64_t>() > INT32_MAX
                                        ? std::int64_t{INT32_MAX} + 1
                                        : pair[0].get<std::int64_t>();
      if (evidence < 0 || evidence > INT32_MAX) {
        error = which + ": свидетельства " + Number(evidence) + " нет в базе знаний";
        return false;
      }
      // insert reports false for a number already in the set, so a second answer to the same
      // evidence stops the request instead of replacing the first.
      if (!seen.insert(evidence).second) {
        error = which + ": на свидетельство " + Number(evidence) + " уже дан ответ раньше";
        return false;
      }
      TCaseAnswer answer;
      answer.evidence = static_cast<std::int32_t>(evidence);
      answer.method = request.certainty ? TCaseMethod::Certainty : TCaseMethod::Probability;
      // Counted from 1, as the messages show it; Replay finds the answer again as answers[column -
      // 1].
      answer.column = column;
      // A text the answer field refuses before the range check is refused here too.
      const std::string typed = pair[1].get<std::string>();
      // The length is in bytes, so a Cyrillic letter counts as two. It is checked first, so a
      // longer text never reaches AnswerNumberText, which fills answer.text for the replay.
      if (typed.size() > 100 || !AnswerNumberText(typed, answer.text)) {
        error = which + " (свидетельство " + Number(evidence) + "): " + Utf8(WrongValueText()) + ": «" +
                typed.substr(0, 100) + "» — не число";
        return false;
      }
      request.consultation.answers.push_back(std::move(answer));
      request.typed.push_back(typed);
    }
  }
  if (const auto o = j.find("off"); o != j.end()) {
    if (!o->is_array() || !std::all_of(o->begin(), o->end(), isNumber)) {
      error = "поле off должно быть списком номеров свидетельств";
      return false;
    }
    for (const json& n : *o) {
      const std::int64_t number = n.get<std::int64_t>();
      if (number < 0 || number > INT32_MAX || (n.is_number_unsigned() && n.get<std::uint64_t>() > INT32_MAX)) {
        error = "отключённого свидетельства " + Number(number) + " нет в базе знаний";
        return false;
      }
      request.consultation.off.push_back(static_cast<std::int32_t>(number));
    }
    // Done once both lists are known: an evidence may be answered or switched off, not both. A
    // number repeated within "off" itself is not refused here.
    for (const TCaseAnswer& answer : request.consultation.answers) {
      if (std::find(request.consultation.off.begin(), request.consultation.off.end(), answer.evidence) !=
          request.consultation.off.end()) {
        error = "ответ " + std::to_string(answer.column) + ": свидетельство " + Number(answer.evidence) +
                " отключено";
        return false;
      }
    }
  }
  if (withOutcome) {
    const auto o = j.find("outcome");
    // The field is required for these actions, but only its lower bound can be checked now. The
    // upper one depends on the result list, which exists after the replay; see Outcome.
    if (o == j.end() || !isNumber(*o) || o->get<std::int64_t>() < 0) {
      error = "поле outcome — номер исхода в списке результатов, с 0";
      return false;
    }
    request.outcome = o->get<std::int64_t>();
  }
  return true;
}

// Puts the consultation of the request into the base's session, as
// `okb consult --case` replays a case, and asks on. False with the message.
bool Replay(TWebBase& base, const TStepRequest& request, std::string& error) {
  TConsultationSession& session = base.Session();
  TCaseFileResult fault;
  if (!ReplayCase(session, request.consultation, fault)) {
    const auto& answers = request.consultation.answers;
    // A column within the list means that the fault belongs to that answer, and the message then
    // names its place and evidence. With any other column the reason stands alone.
    if (fault.column > 0 && fault.column <= static_cast<std::int32_t>(answers.size())) {
      const TCaseAnswer& a = answers[fault.column - 1];
      error = "ответ " + std::to_string(fault.column) + " (свидетельство " + Number(a.evidence) + "): ";
      if (fault.reason.find("вне ") != std::string::npos) error += Utf8(WrongValueText()) + ": ";
    }
    // Appended, not assigned: for a fault without an answer, error must come in empty, as it does
    // after a ParseStep that succeeded.
    error += fault.reason;
    return false;
  }
  session.Idle();
  return true;
}

// ---- Answers ----

// The answer of a step is written straight into one buffer: at 10,000
// outcomes a tree of JSON values (three per outcome, each allocated) and its
// dump cost a third of the request. The text is what dumping that tree gives,
// byte for byte: the keys in the same (sorted) order, strings escaped by the
// same library, numbers as its writer prints them.
std::string Quoted(const std::string& utf8) { return Dump(json(utf8)); }

void AppendNumber(std::string& out, std::int64_t n) {
  // The longest 64-bit value, with its sign, takes 20 characters. to_chars writes no terminating
  // zero, so the text is appended up to the returned end.
  char text[24];
  out.append(text, std::to_chars(text, text + sizeof text, n).ptr);
}

// The float as Exact gives it, printed as the JSON writer prints a double.
std::uint8_t ProbabilityText(float value, char* text) {
  const double exact = Exact(value);
  // JSON has no NaN or infinity; the library's writer prints null for them, and so does this.
  if (!std::isfinite(exact)) {
    std::memcpy(text, "null", 4);
    return 4;
  }
  // This is the library's internal function, used because std::to_chars would print 1 as "1" where
  // the JSON writer prints "1.0". The buffer must have room for 32 characters; the text is not
  // terminated, so its length is returned.
  return static_cast<std::uint8_t>(nlohmann::detail::to_chars(text, text + 32, exact) - text);
}

std::string StepText(TWebBase& base, const TStepRequest& request) {
  const TConsultationSession& session = base.Session();
  const auto& outcomes = session.ResultList().items;
  const auto& steps = session.ProcessedList().items;
  std::string out;
  // About the size of the last answer of this base.
  out.reserve(64 * outcomes.size() + 256);
  out += "{\"answered\":[";
  // The k-th processed step is taken to be the k-th answer of the request, so both lists must be
  // in the order of answering; the double bound keeps the index inside each. The client gets back
  // its own text, not the engine's value.
  for (std::size_t k = 0; k < steps.size() && k < request.consultation.answers.size(); ++k) {
    const TQuestion* q = steps[k]->Question;
    if (k > 0) out += ',';
    out += "{\"answer\":";
    out += Quoted(request.typed[k]);
    out += ",\"number\":";
    AppendNumber(out, q->Number);
    out += ",\"text\":";
    out += Quoted(Utf8(q->Text));
    out += '}';
  }
  out += "],\"finished\":";
  out += session.State() == TConsultationState::Finished ? "true" : "false";
  out += ",\"question\":";
  // Null when there is nothing to ask, and the field is then the JSON null.
  if (const TQuestion* q = session.AskedQuestion()) {
    out += "{\"number\":";
    AppendNumber(out, q->Number);
    out += ",\"text\":";
    out += Quoted(Utf8(q->Text));
    out += '}';
  } else {
    out += "null";
  }
  out += ",\"results\":[";
  bool first = true;
  // The position in this list is the number that "how" and "whatif" take as "outcome", so the
  // outcomes must be written in list order with none left out.
  for (const THypotheses* h : outcomes) {
    TWebBase::TOutcomeText* t = base.OutcomeText(h);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &h->Probability, sizeof bits);
    // The text is kept between requests and printed again only for a changed probability. Bits are
    // compared rather than values: a NaN would never equal itself, and -0.0 equals 0.0 but prints
    // differently. The written flag covers the first use, when bits means nothing yet.
    if (!t->written || t->bits != bits) {
      t->length = ProbabilityText(h->Probability, t->p);
      t->bits = bits;
      t->written = true;
    }
    const char mark = OutcomeMark(h->Probability, session.Preferences());
    out += first ? "{\"mark\":\"" : ",{\"mark\":\"";
    first = false;
    // A blank mark is sent as an empty string. Any other goes out unescaped, so it must be an
    // ASCII character that JSON allows inside quotes as it is.
    if (mark != ' ') out += mark;
    out += "\",\"name\":";
    // Already quoted and escaped by TWebBase::OutcomeText, so it needs no quotes here.
    out += t->name;
    out += ",\"p\":";
    out.append(t->p, t->length);
    out += '}';
  }
  out += "]}";
  return out;
}

json TableJson(const TExplanationTable& t) {
  json cells = json::array();
  for (const auto& row : t.cells) cells.push_back(Lines(row));
  return {{"title", Utf8(t.title)},   {"intro", Lines(t.intro)},   {"columns", Lines(t.columns)},
          {"cells", std::move(cells)}, {"textColumns", t.textColumns}, {"footer", Lines(t.footer)}};
}

// The index refers to the list as the last replay left it, so this is called after Replay. Null
// for an index past the end, which Handle answers with 400.
const THypotheses* Outcome(TWebBase& base, std::int64_t index) {
  const auto& items = base.Session().ResultList().items;
  return index >= 0 && index < static_cast<std::int64_t>(items.size()) ? items[static_cast<std::size_t>(index)] : nullptr;
}

json ChartJson(TWebBase& base) {
  const TConsultationSession& session = base.Session();
  // The chart holds at most the five leading outcomes, however many the base has.
  const auto outcomes = TopOutcomes(session.Engine(), 5);
  const TProbabilityHistory history = ProbabilityHistory(session.Engine(), session.Preferences(), outcomes);
  json steps = json::array();
  // stepAnswers is read with the index of stepTexts, so the two must be equally long.
  for (std::size_t k = 0; k < history.stepTexts.size(); ++k) {
    steps.push_back({{"text", Utf8(history.stepTexts[k])}, {"answer", Utf8(history.stepAnswers[k])}});
  }
  json series = json::array();
  for (const TProbabilitySeries& s : history.series) {
    json values = json::array();
    for (const float v : s.values) values.push_back(Exact(v));
    series.push_back({{"name", Utf8(s.outcome->Name)}, {"values", std::move(values)}});
  }
  return {{"steps", std::move(steps)}, {"series", std::move(series)}};
}

json BaseJson(TWebBase& base) {
  const TConsultationSession& session = base.Session();
  const TPreferences& p = session.Preferences();
  // Gives the button values as texts, since an answer in the request body must be a string: 5.0
  // becomes "5". On the probability scale the three texts are fixed.
  const auto text = [](float v) { return FormatC("%g", static_cast<double>(v)); };
  return {{"name", base.Name()},
          {"label", Utf8(session.KnowledgeBaseLabel())},
          {"description", Lines(session.DescriptionLines())},
          {"evidences", session.EvidenceCount()},
          {"outcomes", session.OutcomeCount()},
          {"scale", {{"no", Exact(p.responseNo)}, {"yes", Exact(p.responseYes)}}},
          {"hints", {{"cf", Lines(base.HintLines(true))}, {"p", Lines(base.HintLines(false))}}},
          {"choices",
           {{"cf", {{"yes", text(p.responseYes)}, {"unknown", text(p.responseUnknown)}, {"no", text(p.responseNo)}}},
            {"p", {{"yes", "1"}, {"unknown", "0.5"}, {"no", "0"}}}}}};
}

json RequestJson(const TConsultationSession& session, bool certainty) {
  json answers = json::array();
  for (const TConsultationStep* step : session.ProcessedList().items) {
    // Gives the pair [N,"TEXT"] that ParseStep reads, with the answer written on the scale of the
    // chosen method.
    answers.push_back({step->Question->Number, AnswerCellText(step->Answer, certainty, session.Preferences())});
  }
  return {{"method", certainty ? "cf" : "p"}, {"answers", std::move(answers)}, {"off", session.SwitchedOffNumbers()}};
}

// A case file sent to go on from: its case (the first, or the one whose row
// begins on line row) replayed, and given back as a request body.
TWebResponse Upload(TWebBase& base, std::string_view body, std::string_view query) {
  TCaseFile file;
  // The checks run in this order and stop at the first that fails: the file must parse, then fit
  // this base's digest, then have its answers brought to this base's scale. Each leaves its reason
  // in fault.
  TCaseFileResult fault = ParseCaseFile(body, file);
  if (!fault.Ok() || !CheckCaseFileBase(file, base.Digest(), fault) ||
      !AdaptCaseFileScale(file, base.Session().Preferences(), fault)) {
    return Fault(400, "файл случаев: " + fault.Text());
  }
  if (file.cases.empty()) return Fault(400, "в файле случаев нет ни одного случая");
  const TCase* chosen = &file.cases.front();
  // Any query that does not begin with "row=" is ignored and the first case is taken.
  if (query.substr(0, 4) == "row=") {
    int row = 0;
    const auto digits = query.substr(4);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), row);
    // Cleared so that a missing row is an error and does not fall back to the first case.
    chosen = nullptr;
    for (const TCase& c : file.cases) {
      // The number must take up the whole rest of the query: "row=12" can match, while "row=",
      // "row=12x" and "row=12&a=b" cannot.
      if (ec == std::errc() && end == digits.data() + digits.size() && c.row == row) chosen = &c;
    }
    if (chosen == nullptr) return Fault(400, "в файле случаев нет случая в строке " + std::string(digits));
  }
  // Replayed without Idle, unlike in Replay: RequestJson reads just the steps taken and the
  // evidences switched off, not the next question.
  if (!ReplayCase(base.Session(), *chosen, fault)) return Fault(400, "файл случаев: " + fault.Text());
  // A request body has one method for all its answers, so the first answer decides it; a case with
  // no answers counts as certainty factors.
  bool certainty = true;
  if (!chosen->answers.empty() && chosen->answers.front().method == TCaseMethod::Probability) certainty = false;
  return Json(200, RequestJson(base.Session(), certainty));
}

TWebResponse Asset(std::string_view name) {
  const TWebAsset* asset = FindAsset(name);
  if (asset == nullptr) return NotFound();
  return {200, std::string(asset->contentType), std::string(asset->bytes), {}};
}

// Refuses an empty segment and one made of dots alone, such as "." and "..". A percent sign is not
// in the list, so an escaped path is refused without being decoded. ServedName uses the same rule,
// so a name it returns can also be reached by Handle.
bool PlainSegment(std::string_view s) {
  if (s.empty() || s.find_first_not_of('.') == std::string_view::npos) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

// The path must begin with a slash, which start = 1 skips. "/api/bases" gives "api" and "bases";
// "/" gives one empty segment, and "/api/" ends with one, which PlainSegment then refuses. The
// pieces are views into the path and live no longer than it does.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 1;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

}  // namespace

TWebResponse FaultResponse(int status, const std::string& message) { return Fault(status, message); }

// The connection sets these on every answer before the answer's own headers, so an answer can
// replace one by naming it again. The list is built once, on first use, and only read afterwards,
// so the serving threads can share it. With this policy the page can load scripts and styles from
// its own origin only; inline ones do not run.
const std::vector<std::pair<std::string, std::string>>& CommonHeaders() {
  static const std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
       "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Frame-Options", "DENY"},
      {"Cache-Control", "no-store"},
  };
  return headers;
}

TWebBase::TWebBase(std::string name, std::string fileName, std::string digest)
    : name_(std::move(name)), fileName_(std::move(fileName)), digest_(std::move(digest)) {}

// The cache is keyed by the outcome's address, so an entry holds while that object stays in place
// with the same name. Here only the name is prepared; StepText fills in the probability.
TWebBase::TOutcomeText* TWebBase::OutcomeText(const THypotheses* outcome) {
  const auto it = outcomeTexts_.find(outcome);
  if (it != outcomeTexts_.end()) return &it->second;
  TOutcomeText& t = outcomeTexts_[outcome];
  t.name = Quoted(Utf8(outcome->Name));
  return &t;
}

// Needs a session with its base already loaded; TWebService::Add calls it once, before the base
// can be found. It fills the name cache in advance, so that the first step does not pay for it.
void TWebBase::Loaded() {
  session_.SetResultSortMode(kSortByValue);
  outcomeTexts_.reserve(static_cast<std::size_t>(session_.OutcomeCount()));
  for (const THypotheses* h : session_.ResultList().items) OutcomeText(h);
  const bool certainty = session_.Preferences().answerAsCF;
  (certainty ? hintsCf_ : hintsP_) = {session_.HintLine1(), session_.HintLine2()};
  // The hints depend on the current answer method, so each pair is read under its own. If the base
  // starts with certainty factors, the first pair went to hintsCf_ and the next goes to hintsP_.
  session_.SwitchAnswerMethod();
  (certainty ? hintsP_ : hintsCf_) = {session_.HintLine1(), session_.HintLine2()};
  // The second switch restores the method that the base was loaded with.
  session_.SwitchAnswerMethod();
}

std::string ServedName(const std::string& fileName) {
  // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole name is kept.
  // "/data/car.okb" gives "car"; a bare ".okb" is not shortened, and "car.OKB" keeps its ending. A
  // name with spaces or Cyrillic gives an empty string, which the caller has to handle.
  std::string name = fileName.substr(fileName.find_last_of('/') + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".okb") == 0) name.resize(name.size() - 4);
  return PlainSegment(name) ? name : std::string();
}

bool TWebService::Add(std::unique_ptr<TWebBase> base) {
  // On a repeated name the new base is destroyed with the argument and the earlier one stays.
  if (Find(base->Name()) != nullptr) return false;
  base->Loaded();
  bases_.push_back(std::move(base));
  return true;
}

// The pointer stays good when more bases are added, since the vector moves the owning pointers and
// not the bases.
TWebBase* TWebService::Find(std::string_view name) {
  for (const auto& b : bases_) {
    if (b->Name() == name) return b.get();
  }
  return nullptr;
}

TWebResponse TWebService::Handle(std::string_view method, std::string_view target, std::string_view body) {
  const std::size_t mark = target.find('?');
  const std::string_view path = target.substr(0, mark);
  const std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
  if (path.empty() || path.front() != '/') return NotFound();
  // HEAD is answered as GET, body included; the connection drops the body but sends its length.
  const bool get = method == "GET" || method == "HEAD";
  const bool post = method == "POST";
  const auto wrongMethod = [](const char* allowed) {
    TWebResponse r = Fault(405, "этот адрес не принимает такой запрос");
    // A 405 answer has to list the methods that the address does take.
    r.headers.emplace_back("Allow", allowed);
    return r;
  };

  const std::vector<std::string_view> parts = Segments(path);
  // Every segment plain: no "..", no encoded slash or any other escape.
  if (path != "/" && !std::all_of(parts.begin(), parts.end(), PlainSegment)) return NotFound();

  // The page is the same for the root and for every base. A base named "api" or "assets" does not
  // hide those routes, as they need at least two segments.
  if (path == "/" || (parts.size() == 1 && Find(parts[0]) != nullptr)) {
    if (!get) return wrongMethod("GET, HEAD");
    return Asset("page.html");
  }
  if (parts.size() == 2 && parts[0] == "assets") {
    if (!get) return wrongMethod("GET, HEAD");
    return Asset(parts[1]);
  }
  if (parts.empty() || parts[0] != "api") return NotFound();
  // Tested before the lookup by name, so "bases" in this place means the list.
  if (parts.size() == 2 && parts[1] == "bases") {
    if (!get) return wrongMethod("GET, HEAD");
    json list = json::array();
    for (const auto& b : bases_) list.push_back(BaseJson(*b));
    return Json(200, list);
  }
  TWebBase* base = parts.size() >= 2 ? Find(parts[1]) : nullptr;
  if (base == nullptr) return Fault(404, "такая база знаний здесь не открыта");
  if (parts.size() == 2) {
    if (!get) return wrongMethod("GET, HEAD");
    return Json(200, BaseJson(*base));
  }
  if (parts.size() != 3) return NotFound();
  const std::string_view action = parts[2];
  static const std::set<std::string_view> kActions = {"step", "why", "how", "whatif", "chart", "protocol", "case", "upload"};
  // An unknown action is 404 whatever the method; 405 is kept for addresses that exist.
  if (kActions.count(action) == 0) return NotFound();
  if (!post) return wrongMethod("POST");
  // The connection's parser already stops at this limit; this check holds it for a body that comes
  // by another way.
  if (body.size() > kBodyLimit) return Fault(413, "тело запроса больше 1 МиБ");
  // Handled before ParseStep, because its body is a case file and not JSON.
  if (action == "upload") return Upload(*base, body, query);

  TStepRequest request;
  std::string error;
  const bool withOutcome = action == "how" || action == "whatif";
  // Replay runs only after a successful parse, so a malformed body leaves the session untouched.
  // Everything below reads the session as this replay left it.
  if (!ParseStep(body, withOutcome, request, error) || !Replay(*base, request, error)) return Fault(400, error);
  TConsultationSession& session = base->Session();
  if (action == "step") return {200, kJson, StepText(*base, request), {}};
  if (action == "why") return Json(200, TableJson(WhyTable(session)));
  if (action == "chart") return Json(200, ChartJson(*base));
  if (withOutcome) {
    const THypotheses* outcome = Outcome(*base, request.outcome);
    if (outcome == nullptr) return Fault(400, "в списке результатов нет исхода " + std::to_string(request.outcome));
    return Json(200, TableJson(action == "how" ? LedgerTable(session, *outcome) : WhatIfTable(session, *outcome)));
  }
  if (action == "protocol") {
    // The protocol is sent in its own encoding, Windows-1251, hence the charset; it is not
    // converted as the JSON answers are.
    TWebResponse r{200, "text/plain; charset=windows-1251",
                   JoinLinesCrLf(BuildProtocol(session, ProtocolDateTime(std::time(nullptr)))), {}};
    // The name goes between the quotes unescaped, so it must hold no quote or line break; the
    // names ServedName returns hold neither.
    r.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + base->Name() + "-protocol.txt\"");
    return r;
  }
  // action == "case"
  const std::string fileName = base->FileName().substr(base->FileName().find_last_of('/') + 1);
  // The base's digest is written into the file, and Upload later compares it with the digest of
  // the base it is sent to. The file name goes in without its directory.
  TWebResponse r{200, "text/csv; charset=utf-8",
                 WriteCaseFile({CaseOfSession(session, "Консультация в браузере")}, fileName, base->Digest(),
                               &session.Preferences()),
                 {}};
  r.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + base->Name() + "-case.csv\"");
  return r;
}

}  // namespace okb::web
