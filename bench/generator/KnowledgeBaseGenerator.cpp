/*
 * Builds a synthetic knowledge base as CP1251 text and saves such text through TOstrelKNBFile,
 * optionally with passwords. The text has three parts split by blank lines: a description, one
 * question per evidence, then one line per outcome with its prior and rules. Every random choice
 * comes from a single TSplitMix seeded from the options, so equal options give equal bytes.
 * Adding, dropping or reordering a draw therefore changes everything generated after it.
 * Generating and writing are separate steps, so one text can be saved under different passwords.
 */
#include "KnowledgeBaseGenerator.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>
#include <vector>

#include "Cp1251.h"
#include "OstrelKNBFile.h"
#include "ResultCodes.h"

namespace okb::bench {

// The state advances by an odd constant, so it passes through all 2^64 values before repeating;
// the shifts and multiplications only scramble the copy that is returned.
std::uint64_t TSplitMix::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Scales the upper 32 bits of one draw into 0 .. bound - 1 without a division. The product of two
// 32-bit values fits in 64 bits; for bound 300, an upper half of 0x80000000 gives 150.
std::uint32_t TSplitMix::Below(std::uint32_t bound) {
  return static_cast<std::uint32_t>((Next() >> 32) * bound >> 32);
}

namespace {

// Words of a medical-style questionnaire; not grammatical Russian, but
// Cyrillic of the same lengths, letters and capitals as real question texts.
constexpr std::array kOpenings = {
    "Есть ли", "Наблюдается ли", "Отмечается ли", "Бывает ли", "Присутствует ли",
    "Беспокоит ли", "Усиливается ли", "Заметен ли", "Возникает ли", "Проявляется ли",
};
constexpr std::array kAdjectives = {
    "острая",    "тупая",     "ноющая",     "постоянная", "резкая",       "слабая",
    "сильная",   "ночная",    "утренняя",   "внезапная",  "длительная",   "частая",
    "редкая",    "сухая",     "влажная",    "правая",     "левая",        "верхняя",
    "нижняя",    "глубокая",  "жгучая",     "колющая",    "давящая",      "пульсирующая",
    "ёмкая",     "умеренная", "выраженная", "тяжёлая",    "повторная",    "общая",
};
constexpr std::array kNouns = {
    "боль",      "слабость",   "тошнота",  "сыпь",       "одышка",   "лихорадка",
    "отёчность", "сухость",    "горечь",   "потливость", "дрожь",    "бледность",
    "желтизна",  "хрипота",    "зевота",   "жажда",      "изжога",   "икота",
    "судорога",  "скованность", "ломота",  "тяжесть",    "краснота", "чувствительность",
};
constexpr std::array kPlaces = {
    "в груди",        "в животе",       "в пояснице",     "в суставах",  "в горле",
    "в голове",       "в ногах",        "в руках",        "за грудиной", "под лопаткой",
    "после еды",      "при нагрузке",   "по утрам",       "ночью",       "в покое",
    "при ходьбе",     "при кашле",      "на холоде",      "в жару",      "после сна",
    "при наклоне",    "во время сна",   "у основания шеи", "в области сердца",
};
constexpr std::array kOutcomeHeads = {
    "Гастрит",   "Бронхит",  "Ангина",    "Артрит",     "Мигрень",  "Невралгия",
    "Гипертония", "Анемия",  "Пневмония", "Ларингит",   "Ринит",    "Остеохондроз",
    "Холецистит", "Панкреатит", "Колит",  "Дерматит",   "Гайморит", "Отит",
    "Цистит",    "Тонзиллит", "Трахеит",  "Радикулит",  "Ёксит",    "Эзофагит",
};
constexpr std::array kOutcomeKinds = {
    "острый",   "хронический", "вирусный", "бактериальный", "аллергический",
    "лёгкий",   "тяжёлый",     "затяжной", "рецидивирующий", "сезонный",
    "первичный", "вторичный",  "атипичный", "ранний",       "поздний",
};
constexpr std::array kDescription = {
    "Учебная база знаний для проверки скорости работы оболочки.",
    "Свидетельства и исходы созданы генератором по словарю; вероятности",
    "P(E|H) и P(E|не H) выбраны случайно, но воспроизводимо.",
};

// The members share one type and are filled by position in Vocabulary(), so a changed order here
// would still compile but mix up the word lists.
struct TVocabulary {
  std::vector<std::string> openings, adjectives, nouns, places, heads, kinds, description;
};

std::vector<std::string> Encode(const auto& words) {
  std::vector<std::string> out;
  for (std::string_view w : words) {
    std::string encoded;
    Utf8ToCp1251(w, encoded);
    out.push_back(std::move(encoded));
  }
  return out;
}

// Converted once, on the first call, so that generation only appends ready CP1251 bytes.
const TVocabulary& Vocabulary() {
  static const TVocabulary v{Encode(kOpenings), Encode(kAdjectives), Encode(kNouns),
                             Encode(kPlaces),   Encode(kOutcomeHeads), Encode(kOutcomeKinds),
                             Encode(kDescription)};
  return v;
}

// Takes exactly one draw; the list must not be empty, since index 0 would be read even then.
template <class T>
const T& Pick(TSplitMix& random, const std::vector<T>& from) {
  return from[random.Below(static_cast<std::uint32_t>(from.size()))];
}

// "0." and digits: the point form knowledge engineers type.
void AppendFraction(std::string& out, std::uint32_t value, int digits) {
  // Digits are filled from the right, which keeps leading zeros: value 7 with 3 digits gives
  // 0.007. The value must be below 10^digits, or its upper digits are lost, and text holds at most
  // 8 digits.
  out += "0.";
  char text[8];
  for (int i = digits - 1; i >= 0; --i) {
    text[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(text, static_cast<std::size_t>(digits));
}

void AppendNumber(std::string& out, std::uint32_t value) {
  char text[12];
  int n = 0;
  // The body runs before the test so that 0 still yields one digit, as evidence number 0 needs.
  do {
    text[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(text[--n]);
}

}  // namespace

std::string GenerateKnowledgeBaseText(const TGeneratorOptions& options) {
  // More rules than evidences could not be distinct, and the shuffle below would run past the end
  // of its pool. Bad options give an empty string.
  if (options.evidences < 1 || options.outcomes < 1 || options.rulesPerOutcome < 1 ||
      options.rulesPerOutcome > options.evidences) {
    return {};
  }
  const TVocabulary& v = Vocabulary();
  TSplitMix random(options.seed);
  std::string out;
  // An estimate to avoid regrowing, not a limit. The casts come before the products so they are
  // not computed in 32 bits: 100000 outcomes of 20 rules reserve 344 bytes each, 34.4 MB.
  out.reserve(static_cast<std::size_t>(options.evidences) * 48 +
              static_cast<std::size_t>(options.outcomes) *
                  (24 + 16 * static_cast<std::size_t>(options.rulesPerOutcome)));

  for (const std::string& line : v.description) out += line + "\r\n";
  out += "\r\n";

  for (std::int32_t e = 0; e < options.evidences; ++e) {
    out += Pick(random, v.openings);
    out += ' ';
    out += Pick(random, v.adjectives);
    out += ' ';
    out += Pick(random, v.nouns);
    out += ' ';
    out += Pick(random, v.places);
    out += "?\r\n";
  }
  out += "\r\n";

  const auto e = static_cast<std::uint32_t>(options.evidences);
  const auto r = static_cast<std::size_t>(options.rulesPerOutcome);
  std::vector<std::uint32_t> chosen;
  std::vector<std::uint32_t> all;
  for (std::int32_t h = 0; h < options.outcomes; ++h) {
    // 24 heads and 15 kinds make 360 names, so larger bases are bound to repeat outcome names.
    out += Pick(random, v.heads);
    out += ' ';
    out += Pick(random, v.kinds);
    out += ',';
    AppendFraction(out, 1 + random.Below(300), 3);  // prior 0.001 .. 0.300

    // Distinct evidences: by rejection when few are wanted, else a partial
    // shuffle of all of them.
    chosen.clear();
    // At most a quarter of the evidences is taken here, so a draw is new at least three times in
    // four. 20 rules of 1000 evidences go this way, 20 of 79 to the shuffle.
    if (r * 4 <= e) {
      while (chosen.size() < r) {
        const std::uint32_t n = random.Below(e);
        if (std::find(chosen.begin(), chosen.end(), n) == chosen.end()) chosen.push_back(n);
      }
    } else {
      all.resize(e);
      std::iota(all.begin(), all.end(), 0u);
      // Step i swaps one of the e - i entries not yet fixed into place i, so the first r are
      // distinct.
      for (std::size_t i = 0; i < r; ++i) {
        std::swap(all[i], all[i + random.Below(static_cast<std::uint32_t>(e - i))]);
      }
      chosen.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(r));
    }
    // Evidence numbers count from 0 and stay in the order drawn, unsorted.
    for (const std::uint32_t n : chosen) {
      out += ',';
      AppendNumber(out, n);
      // Mostly evidence for the outcome (b > d), sometimes against it.
      std::uint32_t b = 50 + random.Below(50);  // 0.50 .. 0.99
      std::uint32_t d = 1 + random.Below(49);   // 0.01 .. 0.49
      // The two ranges do not meet, so b and d always differ; draws 0, 1 and 2 of ten swap them.
      if (random.Below(10) < 3) std::swap(b, d);
      out += ',';
      AppendFraction(out, b, 2);
      out += ',';
      AppendFraction(out, d, 2);
    }
    out += "\r\n";
  }
  return out;
}

// Returns kOk or the file object's error code; content that is refused is never saved.
std::int32_t WriteKnowledgeBase(const std::string& path, const std::string& text,
                                const char* editPassword, const char* readPassword) {
  TOstrelKNBFile file;
  file.SetMode(3);
  file.SetPurpose(2);
  file.SetContent(text.data(), static_cast<std::uint32_t>(text.size()));
  if (file.ErrorCode() != kOk) return file.ErrorCode();
  file.SetEditPassword(editPassword);
  file.SetReadPassword(readPassword);
  file.Save(path.c_str());
  // Taken before the mode changes, so the caller gets the code as Save left it.
  const std::int32_t code = file.ErrorCode();
  file.SetMode(0);  // nothing more to save at destruction
  return code;
}

}  // namespace okb::bench
