// okb-genkb: writes a generated knowledge base of a chosen size, plain or
// protected, for trying the programs and the benchmarks on large bases.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "KnowledgeBaseGenerator.h"
#include "ResultCodes.h"

namespace {

// The defaults quoted here are plain text; those in force are the initial values of
// TGeneratorOptions, so a change there must be repeated here.
constexpr const char kUsage[] =
    "Использование: okb-genkb [-e E] [-o H] [-r R] [-s ЗЕРНО]\n"
    "                         [--edit-password-file Ф [--read-password-file Ф]] ФАЙЛ\n"
    "\n"
    "Создаёт базу знаний из E свидетельств (по умолчанию 1000) и H исходов (1000),\n"
    "по R правил вывода у каждого исхода (20), с русскими текстами в Windows-1251 и\n"
    "строками CR LF. Одно и то же зерно (1) всегда даёт один и тот же файл.\n"
    "С паролем на редактирование файл записывается в защищённом виде; пароли\n"
    "читаются из первой строки указанных файлов.\n";

// The whole text must be a number: for "12x" from_chars stops at the x, so end falls short and the
// result is false, although value already holds 12. Callers may use value only after true.
bool ParseCount(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// False means only that the file did not open; an empty file gives true and an empty password.
// Binary mode keeps the CR of a CR LF line on every platform, so one is cut off here.
bool ReadPassword(const std::string& path, std::string& password) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::getline(in, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return true;
}

// Returns the exit status for main to pass on: 2 for a wrong command line, against 1 for a file
// that fails.
int Usage(const std::string& message) {
  std::cerr << "okb-genkb: " << message << "\n\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  okb::bench::TGeneratorOptions options;
  std::string out;
  std::string editFile;
  std::string readFile;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    // An option added here needs its own branch below, or its number ends up in the last else, as
    // rules per outcome.
    const bool takesValue = arg == "-e" || arg == "-o" || arg == "-r" || arg == "-s" ||
                            arg == "--edit-password-file" || arg == "--read-password-file";
    if (takesValue) {
      if (i + 1 >= argc) return Usage("у параметра " + std::string(arg) + " нет значения");
      // The value is taken whatever it looks like, so "-e -5" fails on the range, not as an
      // unknown option.
      const std::string_view value = argv[++i];
      std::int64_t n = 0;
      if (arg == "--edit-password-file") {
        editFile = value;
      } else if (arg == "--read-password-file") {
        readFile = value;
      } else if (arg == "-s") {
        // Parsed apart from the counts: a seed may be 0 or use all 64 bits, and from_chars accepts
        // no minus sign for an unsigned type.
        std::uint64_t seed = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seed);
        if (ec != std::errc() || end != value.data() + value.size()) {
          return Usage("зерно должно быть неотрицательным целым числом");
        }
        options.seed = seed;
      } else if (!ParseCount(value, 1, 10'000'000, n)) {
        return Usage("значение " + std::string(arg) + " должно быть целым числом от 1 до 10000000");
      } else if (arg == "-e") {
        // ParseCount in the condition above has filled n, and its limit of 10,000,000 fits 32
        // bits.
        options.evidences = static_cast<std::int32_t>(n);
      } else if (arg == "-o") {
        options.outcomes = static_cast<std::int32_t>(n);
      } else {
        options.rulesPerOutcome = static_cast<std::int32_t>(n);
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage("неизвестный параметр " + std::string(arg));
    } else if (out.empty()) {
      out = arg;
    } else {
      return Usage("нужно имя одного файла");
    }
  }
  if (out.empty()) return Usage("нужно имя файла");
  // Checked after the loop because options come in any order. Equal numbers pass.
  if (options.rulesPerOutcome > options.evidences) {
    return Usage("правил у исхода (-r) не может быть больше, чем свидетельств (-e)");
  }
  if (!readFile.empty() && editFile.empty()) {
    return Usage("пароль на чтение задаётся только вместе с паролем на редактирование");
  }
  std::string edit;
  std::string read;
  if (!editFile.empty() && !ReadPassword(editFile, edit)) {
    std::cerr << "okb-genkb: не удалось прочитать файл пароля «" << editFile << "»: "
              << std::strerror(errno) << '\n';
    return 1;
  }
  if (!readFile.empty() && !ReadPassword(readFile, read)) {
    std::cerr << "okb-genkb: не удалось прочитать файл пароля «" << readFile << "»: "
              << std::strerror(errno) << '\n';
    return 1;
  }
  // An empty password would become a null pointer below, the same as no password at all, so the
  // run stops first.
  if (!editFile.empty() && edit.empty()) {
    std::cerr << "okb-genkb: пароль на редактирование пуст\n";
    return 1;
  }

  const std::string text = okb::bench::GenerateKnowledgeBaseText(options);
  const std::int32_t code = okb::bench::WriteKnowledgeBase(
      out, text, edit.empty() ? nullptr : edit.c_str(), read.empty() ? nullptr : read.c_str());
  // Done before the code is tested, so that a failed write passes through here too.
  std::fill(edit.begin(), edit.end(), '\0');
  std::fill(read.begin(), read.end(), '\0');
  if (code != okb::kOk) {
    std::cerr << "okb-genkb: не удалось записать файл «" << out << "» (код " << code << ")\n";
    return 1;
  }
  // The byte count is that of the generated text, not of the file on disk, which may be protected.
  std::cout << "okb-genkb: " << out << ": свидетельств " << options.evidences << ", исходов "
            << options.outcomes << ", правил у исхода " << options.rulesPerOutcome << ", байт "
            << text.size() << '\n';
  return 0;
}
