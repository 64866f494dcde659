/*
 * Runs the okb command line: the first argument picks a row of a command table, the rest is parsed
 * against the options that row allows, and the row's function returns the exit status. The
 * commands that consult, check or describe a base share one way of loading, in which a password
 * comes from a file or a terminal prompt, and one way of wording a failed load. The commands that
 * write a file test the output's place before the work and refuse an output that is also an input.
 * Protect and unprotect open their source for editing instead, and put the text into a new file
 * object to save it. Messages go to standard error and results to standard output, and a function
 * that has already printed its message returns only a status or false.
 */
#include "Okb.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <new>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "BaseCheck.h"
#include "CaseFile.h"
#include "CFormat.h"
#include "ConsultExplain.h"
#include "CaseCommands.h"
#include "ConsultRunner.h"
#include "LineEditor.h"
#include "ConsultationSession.h"
#include "ConsultationTexts.h"
#include "Cp1251.h"
#include "FileIdentity.h"
#include "FileReasons.h"
#include "LearnCommand.h"
#include "LineInput.h"
#include "LoadFaultText.h"
#include "LoadFaults.h"
#include "Lint.h"
#include "Ostrel.h"
#include "OstrelKNBFile.h"
#include "Processors.h"
#include "PasswordLoop.h"
#include "Passwords.h"
#include "PlatformInfo.h"
#include "Protocol.h"
#include "ResultCodes.h"
#include "WebServer.h"
#include "WebService.h"

namespace okb::cli {

namespace {

// A line of answers may hold an :off or :undo naming every evidence of a
// large base.
constexpr std::size_t kAnswerLineLimit = 1024 * 1024;

// ---- Help ----

const char kMainHelp[] =
    "Использование: okb КОМАНДА [ПАРАМЕТРЫ]\n"
    "\n"
    "Спутник программы консультаций Ostrel и редактора баз знаний для командной строки.\n"
    "\n"
    "Команды:\n"
    "  check ФАЙЛ        проверить базу знаний, как её загружает программа консультаций\n"
    "  lint ФАЙЛ...      проверить и показать замечания: места, которые, вероятно, задуманы иначе\n"
    "  info ФАЙЛ         показать форму файла, описание и состав базы знаний\n"
    "  consult ФАЙЛ      провести консультацию (в терминале или по файлу ответов)\n"
    "  batch БАЗА СЛУЧАИ проверить базу знаний на файле случаев (CSV)\n"
    "  learn СЛУЧАИ      вычислить вероятности базы знаний по случаям, проверить перекрёстно\n"
    "  protect ВХОД ВЫХОД    записать базу знаний в защищённом виде\n"
    "  unprotect ВХОД ВЫХОД  записать базу знаний открытым текстом\n"
    "  serve БАЗА...     проводить консультации в браузере (сервер HTTP)\n"
    "\n"
    "  okb --help, okb КОМАНДА --help   справка (и okb help КОМАНДА)\n"
    "  okb --version                    версия\n"
    "\n"
    "Пароли никогда не задаются в самой командной строке: они берутся из первой строки\n"
    "файла (--read-password-file, --edit-password-file; текст UTF-8) или вводятся в\n"
    "терминале без отображения.\n"
    "\n"
    "Команды, которые записывают файл (protect, unprotect, consult --protocol, batch\n"
    "--report), пишут только в обычный файл, не в канал и не в устройство, и никогда\n"
    "поверх файла, который читают (и под другим именем, и через жёсткую ссылку); файл\n"
    "заменяется целиком, прежний остаётся, если записать не удалось. Место проверяется\n"
    "до начала работы: папка под именем файла или несуществующая папка — ошибка в\n"
    "командной строке. У заменённого файла остаются его права, а у суперпользователя —\n"
    "и владелец. Символическую ссылку в общей папке с липким битом (как /tmp),\n"
    "принадлежащую не вам и не владельцу папки, okb не проходит, как не проходит её\n"
    "ядро (protected_symlinks): это тоже ошибка в командной строке.\n"
    "Файл, первые байты которого не текст и не заголовок защищённой базы, отвергается\n"
    "сразу, без чтения целиком.\n"
    "\n"
    "Код завершения: 0 — успех; 1 — база знаний или ответ отвергнуты, файл не удалось\n"
    "прочитать или записать (в том числе стандартный вывод), не хватило памяти (okb\n"
    "говорит об этом и завершается, не оставляя записанных наполовину файлов); 2 —\n"
    "ошибка в командной строке, в том числе выходной файл, который совпадает с входным,\n"
    "не является обычным файлом или не может быть создан в названной папке.\n";

const char kCheckHelp[] =
    "Использование: okb check ФАЙЛ [--read-password-file Ф]\n"
    "\n"
    "Загружает базу знаний так же, как программа консультаций (открытый текст или\n"
    "защищённый файл). Если ошибок нет, выводит число всех свидетельств и возможных\n"
    "исходов. Ошибку в тексте базы сообщает с номером строки и столбца. Текст, записанный\n"
    "в UTF-8, а не в Windows-1251, называется особым сообщением вместо искажённой ошибки.\n"
    "\n"
    "Код завершения: 0 — ошибок нет; 1 — ошибка в базе знаний или файл не удалось\n"
    "прочитать; 2 — ошибка в командной строке.\n"
    "\n"
    "  --read-password-file Ф   пароль на чтение из первой строки файла Ф; без него\n"
    "                           пароль спрашивается в терминале, если он нужен\n";

const char kInfoHelp[] =
    "Использование: okb info ФАЙЛ [--read-password-file Ф]\n"
    "\n"
    "Показывает форму файла (открытый текст, защищённый, защищённый с паролем на\n"
    "чтение), описание базы знаний, число свидетельств (всех и тех, что могут быть\n"
    "заданы), исходов и правил вывода. О тексте, записанном в UTF-8, а не в Windows-1251,\n"
    "предупреждает в стандартном потоке ошибок.\n"
    "\n"
    "  --read-password-file Ф   пароль на чтение из первой строки файла Ф; без него\n"
    "                           пароль спрашивается в терминале, если он нужен\n";

// The limit of 1 MiB named here is kAnswerLineLimit, and the options are those of the consult row
// in OkbMain; a change there needs one here too.
const char kConsultHelp[] =
    "Использование: okb consult ФАЙЛ [ПАРАМЕТРЫ]\n"
    "\n"
    "Проводит консультацию: задаёт свидетельства по убыванию значимости и читает ответы,\n"
    "как поле ответа программы консультаций. В конце (задавать больше нечего, ответы\n"
    "кончились или дана команда :quit) выводит протокол консультации.\n"
    "Без --answers ответы читаются со стандартного ввода; в терминале каждый вопрос\n"
    "кончается приглашением «Ответ [предложенный ответ]:». Пароль на чтение спрашивается\n"
    "в терминале, даже когда ответы идут через канал. О базе знаний, записанной в UTF-8,\n"
    "а не в Windows-1251, предупреждает в стандартном потоке ошибок. В терминале строку\n"
    "ответа можно править (стрелки, Ctrl+A, Ctrl+E), стрелка вверх возвращает прежние\n"
    "строки, Tab дополняет команды.\n"
    "\n"
    "  --answers Ф|-        ответы по одному в строке из файла Ф или со стандартного ввода\n"
    "  --method cf|p        способ ответа: коэффициент уверенности (cf, по умолчанию)\n"
    "                       или вероятность от 0 до 1 (p)\n"
    "  --scale=НЕТ,ДА       шкала коэффициентов уверенности (по умолчанию -5,5)\n"
    "  --percent            показывать результаты в процентах, а не вероятностями\n"
    "  --trace              показывать результаты после каждого принятого ответа\n"
    "  --explain            в конце показать, как получена вероятность каждого исхода\n"
    "  --protocol ВЫХОД     записать протокол в файл ВЫХОД (Windows-1251, строки CR LF)\n"
    "                       вместо стандартного вывода; ВЫХОД — обычный файл, не один\n"
    "                       из тех, что okb читает (база знаний, ответы, пароль)\n"
    "  --read-password-file Ф   пароль на чтение из первой строки файла Ф\n"
    "  --stop end|decided|reliable   когда завершать консультацию: когда вопросы\n"
    "                       кончатся (end, по умолчанию), когда никакие ответы больше не\n"
    "                       выведут вперёд другой исход (decided) или когда первый исход\n"
    "                       станет достоверным, с вероятностью 1 (reliable)\n"
    "  --strategy significance|information   порядок вопросов: по значимости (по\n"
    "                       умолчанию) или по ожидаемой информации\n"
    "  --no-settle          не фиксировать исходы у 0 и 1 (0.00001 и 0.99999)\n"
    "  --case Ф [--row N]   сначала воспроизвести случай из файла случаев Ф (CSV, как\n"
    "                       «Сохранить случай...» в Ostrel); N — строка случая в файле.\n"
    "                       Ответы даются в порядке столбцов файла, а okb batch задаёт\n"
    "                       свидетельства в порядке самой системы, поэтому один случай\n"
    "                       может кончиться в них по-разному. Файл Ф не может быть\n"
    "                       файлом протокола (и под другим именем, и жёсткой ссылкой)\n"
    "\n"
    "Ответы — текст UTF-8 (знак порядка байтов в начале допускается; файл в UTF-16 не\n"
    "читается). Строка ответов длиннее 1 МиБ не принимается, и чтение ответов прекращается.\n"
    "Пустая строка принимает предложенный ответ (как Enter в нетронутом поле ответа).\n"
    "Десятичная запятая читается как точка (0,9 — то же, что 0.9). Строка, которая не\n"
    "начинается с числа, и число вне шкалы отвергаются («Введено неверное значение»),\n"
    "и следующая строка отвечает на то же свидетельство. Команды (и в файле ответов):\n"
    "  :skip        пропустить заданный вопрос: свидетельство отключается без ответа\n"
    "               (:on N включает его снова)\n"
    "  :undo N...   отменить ответы обработанных свидетельств с номерами N (с 1)\n"
    "  :off N...    отключить свидетельства с номерами N в базе знаний (с 0)\n"
    "  :on N...     снова включить их\n"
    "  :results     показать результаты (с номерами строк для :how и :whatif)\n"
    "  :list        показать активные, отключённые и обработанные свидетельства\n"
    "  :method      переключить способ ответа; :method cf, :method p — выбрать его\n"
    "  :why         почему задан этот вопрос\n"
    "  :how N       как получен результат в строке N списка :results (с 1)\n"
    "  :whatif N    что может изменить этот результат\n"
    "  :reset       сбросить результаты и начать консультацию заново\n"
    "  :quit        закончить консультацию\n"
    "  :help        перечислить команды\n"
    "\n"
    "Если какой-либо ответ или команда из файла были отвергнуты или ответы не удалось\n"
    "дочитать, код завершения 1; если параметры командной строки неверны, код 2.\n";

const char kProtectHelp[] =
    "Использование: okb protect ВХОД ВЫХОД [--edit-password-file Ф] [--read-password-file Ф]\n"
    "                                      [--source-edit-password-file Ф] [--force]\n"
    "\n"
    "Записывает базу знаний ВХОД (открытый текст или защищённый файл) в ВЫХОД в защищённом\n"
    "виде. Пароль на редактирование обязателен, пароль на чтение — по желанию. Защита —\n"
    "это запутывание текста и проверка целостности, а не шифрование.\n"
    "\n"
    "Сначала база знаний проверяется, как okb check; базу с ошибкой или с текстом в UTF-8\n"
    "okb не записывает. ВЫХОД — обычный файл, не ВХОД и не файл пароля; он заменяется\n"
    "целиком.\n"
    "\n"
    "  --force                  записать и базу знаний, которая не загружается\n"
    "  --edit-password-file Ф   пароль на редактирование нового файла; без него\n"
    "                           спрашивается в терминале (дважды)\n"
    "  --read-password-file Ф   пароль на чтение нового файла; без него в терминале\n"
    "                           можно ввести его или оставить пустым\n"
    "  --source-edit-password-file Ф   пароль на редактирование файла ВХОД, если он\n"
    "                           защищён (по умолчанию — тот же, что для нового файла)\n";

const char kUnprotectHelp[] =
    "Использование: okb unprotect ВХОД ВЫХОД [--edit-password-file Ф]\n"
    "\n"
    "Записывает базу знаний ВХОД (открытый текст или защищённый файл) в ВЫХОД открытым\n"
    "текстом. ВЫХОД — обычный файл, не ВХОД и не файл пароля; он заменяется целиком.\n"
    "\n"
    "  --edit-password-file Ф   пароль на редактирование файла ВХОД, если он защищён;\n"
    "                           без него спрашивается в терминале\n";

// The ranges and defaults told here are applied in Serve and ServeThreadsByDefault, for instance 1
// to 16 threads and at most 4 by default, so both places have to change together.
const char kServeHelp[] =
    "Использование: okb serve БАЗА... [--bind АДРЕС] [--port N] [--read-password-file Ф]\n"
    "                                 [--request-time-limit С] [--threads N] [--log]\n"
    "\n"
    "Открывает базы знаний и проводит консультации с ними в браузере: страница\n"
    "http://АДРЕС:N/ перечисляет базы, http://АДРЕС:N/ИМЯ ведёт консультацию, где ИМЯ —\n"
    "имя файла базы без папки и .okb (латинские буквы, цифры, «-», «_», «.»). Сервер\n"
    "ничего не хранит между запросами: каждый запрос несёт все ответы консультации,\n"
    "поэтому несколько серверов с теми же базами можно поставить за один балансировщик.\n"
    "Защищённая база открывается один раз при запуске; пароль не покидает сервер.\n"
    "Ctrl+C и SIGTERM завершают работу. Сервер никогда не записывает файлы.\n"
    "\n"
    "  --bind АДРЕС             адрес, на котором слушать (по умолчанию 127.0.0.1)\n"
    "  --port N                 порт (по умолчанию 8080; 0 — любой свободный)\n"
    "  --read-password-file Ф   пароль на чтение защищённых баз из первой строки файла Ф\n"
    "  --request-time-limit С   сколько секунд может длиться один запрос с ответом\n"
    "                           (по умолчанию 10): медленный клиент не держит сервер\n"
    "  --threads N              сколько потоков отвечают на запросы, от 1 до 16 (по\n"
    "                           умолчанию по числу доступных ядер, не больше 4); у каждого\n"
    "                           своя копия каждой базы в памяти\n"
    "  --log                    строка в стандартном потоке ошибок на каждый запрос\n"
    "\n"
    "Адреса программного интерфейса описаны в README.\n";

// ---- Command line ----

struct TArgs {
  // In the order given. The commands check how many there are before they index into it.
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // options with a value
  // Holds only the flags that were given, each as true, so the presence of a name is the answer
  // and Flag never looks at the value.
  std::map<std::string, bool> flags;
  bool help = false;
};

// Returns the usage status so that a caller can print and return in one statement. An empty
// command name leads the hint to the general help, for faults found before a command is known.
int UsageError(const std::string& command, const std::string& message) {
  std::cerr << "okb: " << message << '\n'
            << "Справка: okb " << (command.empty() ? "" : command + " ") << "--help\n";
  return kExitUsage;
}

// Parses argv[first..]; false (with error) for an unknown option or a missing
// value. valueOptions take "--x V" or "--x=V"; flagOptions take nothing.
bool ParseArgs(int argc, char** argv, int first, const std::vector<std::string>& valueOptions,
               const std::vector<std::string>& flagOptions, TArgs& args, std::string& error) {
  // Set by a bare "--": everything after it is positional, so a file whose name begins with a dash
  // can still be named.
  bool onlyPositional = false;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" and an empty argument are positional, not options. An argument that is an
    // option's value never gets here, because the value branch below has already stepped over it.
    if (onlyPositional || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      args.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyPositional = true;
      continue;
    }
    // Parsing goes on after a request for help, so an unknown option later in the line is still an
    // error and the help is not shown.
    if (arg == "--help" || arg == "-h") {
      args.help = true;
      continue;
    }
    // The split is at the first equals sign: "--scale=-5,5" gives the name "--scale" and the value
    // "-5,5", and a further equals sign stays in the value. Without one, eq is npos and substr
    // takes the whole argument.
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    bool known = false;
    for (const std::string& v : valueOptions) {
      if (v != name) continue;
      known = true;
      if (eq != std::string::npos) {
        // "--x=" stores an empty value, which counts as given. An option given twice keeps its
        // last value.
        args.values[name] = arg.substr(eq + 1);
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like, which is what lets "--scale -5,5" and
        // "--answers -" work. It also means that "--method --trace" makes "--trace" the method.
        args.values[name] = argv[++i];
      } else {
        error = "параметру " + name + " нужно значение";
        return false;
      }
    }
    for (const std::string& f : flagOptions) {
      if (f != name) continue;
      known = true;
      if (eq != std::string::npos) {
        error = "параметр " + name + " не принимает значения";
        return false;
      }
      args.flags[name] = true;
    }
    if (!known) {
      error = "неизвестный параметр " + arg;
      return false;
    }
  }
  return true;
}

// Keeps an option that was not given (nullopt) apart from one given with an empty value, which the
// commands then treat as a value like any other.
std::optional<std::string> Value(const TArgs& args, const std::string& name) {
  const auto it = args.values.find(name);
  if (it == args.values.end()) return std::nullopt;
  return it->second;
}

bool Flag(const TArgs& args, const std::string& name) { return args.flags.count(name) != 0; }

// ---- Output helpers ----

void PrintCp1251(std::ostream& out, const std::string& cp1251) { out << Cp1251ToUtf8(cp1251) << '\n'; }

std::string SystemError() { return WriteFailureReason(errno); }

// Refuses an output that is a named pipe, a device or a socket (see
// NotRegularFileReason); what names the output in the command line.
bool NotRegularOutput(const std::string& command, const std::string& what, const std::string& path) {
  // Two tests in order: what already stands at the path, then whether a file can be made there.
  // The usage error is printed here, so on true the caller has only the usage status left to
  // return.
  const std::string reason = NotRegularFileReason(path);
  if (!reason.empty()) {
    UsageError(command, what + " «" + path + "»: " + reason + "; okb записывает только обычные файлы");
    return true;
  }
  // Found before the work rather than by the save at its end.
  const std::string place = OutputPlaceFault(path);
  if (place.empty()) return false;
  UsageError(command, what + " «" + path + "»: " + place + "; файл записать некуда");
  return true;
}

// Refuses an output that is a file the command reads besides its base (a
// password file, the answers): it would be lost, and with a password file
// the password itself.
bool OutputIsAnInput(const std::string& command, const std::string& what, const std::string& path,
                     const TArgs& args) {
  // One list serves every command. An option a command does not accept can't be in args, since
  // ParseArgs would have refused it, so its lookup gives nothing and is passed over. A new option
  // that names an input file has to be added here to be protected.
  for (const char* option : {"--edit-password-file", "--read-password-file", "--source-edit-password-file",
                             "--answers", "--case"}) {
    const auto input = Value(args, option);
    if (!input || !IsSameFile(path, *input)) continue;
    UsageError(command, what + " «" + path + "» — тот же файл, что " + option + "; укажите другой файл");
    return true;
  }
  return false;
}

// ---- Passwords ----

// Gets a password from a file option, or by a prompt at a terminal. Returns
// false with a message printed when there is none to be had.
enum class TPasswordFrom { File, Prompt, Nowhere };

// The parameter from tells the caller which way was tried, also on failure. Nowhere means there
// was neither a file nor a terminal, and it is the one failure with no message printed here,
// because the caller knows which option to name.
bool ObtainPassword(const std::optional<std::string>& file, const std::string& prompt,
                    TSecret& secret, TPasswordFrom& from, bool allowEmpty = false) {
  std::string error;
  if (file) {
    from = TPasswordFrom::File;
    // A password file is tried once: what was wrong with it would be wrong again, so a failure
    // ends here instead of looping.
    if (ReadPasswordFile(*file, secret, error)) return true;
    std::cerr << "okb: " << error << '\n';
    return false;
  }
  if (!CanPrompt()) {
    from = TPasswordFrom::Nowhere;
    return false;
  }
  from = TPasswordFrom::Prompt;
  for (;;) {
    if (PromptPassword(prompt, secret, error, allowEmpty)) return true;
    // An empty error means the person broke off the prompt. Any other error is a refused entry,
    // which is shown before the prompt is repeated.
    if (error.empty()) {
      std::cerr << "okb: ввод пароля прерван\n";
      return false;
    }
    std::cerr << "okb: " << error << '\n';
  }
}

// A new password, typed twice at a terminal.
bool ObtainNewPassword(const std::optional<std::string>& file, const std::string& prompt,
                       TSecret& secret, TPasswordFrom& from, bool allowEmpty) {
  // A password from a file is taken as it stands, with nothing to confirm. Without a terminal the
  // same call fails with Nowhere, which leaves the wording to the caller.
  if (file || !CanPrompt()) return ObtainPassword(file, prompt, secret, from, allowEmpty);
  for (;;) {
    if (!ObtainPassword(file, prompt, secret, from, allowEmpty)) return false;
    if (secret.Empty()) return true;  // no password: nothing to confirm
    TSecret again;
    // Empty input is allowed for the repetition even where the password itself must not be empty:
    // it then fails the comparison, and both entries are asked for again from the first.
    if (!ObtainPassword(file, "Повторите пароль: ", again, from, true)) return false;
    if (std::strcmp(secret.CStr(), again.CStr()) == 0) return true;
    std::cerr << "okb: пароли не совпадают, введите ещё раз\n";
  }
}

// ---- Loading for consultation ----

// The consultation program's way (see PasswordLoop.h): load; on 203 ask for
// the read password and load the held bytes again, asking anew after each
// wrong password when a person types it. attempt(nullptr) loads the file,
// attempt(p) decodes again.
using TLoadOutcome = TOpenOutcome;

TLoadOutcome LoadForConsultation(const std::function<TLoadResult(const char*)>& attempt,
                                 const std::optional<std::string>& passwordFile) {
  // Joins the loading loop to this program's prompts: prompt obtains a password, tell words what
  // was wrong with the last one, and attempt does the loading. The loop's order of steps is left
  // to OpenForPurpose.
  TPasswordLoop loop;
  // A password read from a file is not asked for again.
  loop.asksAgain = !passwordFile.has_value();
  loop.prompt = [&passwordFile](std::string& password) {
    TSecret secret;
    TPasswordFrom from = TPasswordFrom::Nowhere;
    if (!ObtainPassword(passwordFile, "Пароль на чтение базы знаний: ", secret, from)) {
      // Unavailable and Cancelled are kept apart because ReportLoadFailure treats them
      // differently: the first still needs a message naming the option, while for the second
      // ObtainPassword has already printed the reason.
      return from == TPasswordFrom::Nowhere ? TPromptResult::Unavailable : TPromptResult::Cancelled;
    }
    password = secret.CStr();
    return TPromptResult::Given;
  };
  loop.tell = [](TPasswordCase passwordCase) { PrintCp1251(std::cerr, PasswordCaseText(passwordCase)); };
  return OpenForPurpose(TOpenPurpose::Consultation, attempt, loop);
}

// A base that did not load, worded alike by every command: the consultation
// program's message, the numeric code, the file and why it failed.
void ReportFileFault(const std::string& file, const TLoadResult& r, bool encodingNamed = false) {
  // The parts come in a fixed order: the message, the reason if there is one, then the code with
  // the file's name. encodingNamed is passed on to the note, to tell it that the UTF-8 notice was
  // already printed.
  PrintCp1251(std::cerr, LoadMessage(r.code, r.line, r.column));
  if (const std::string reason = LoadFaultLine(r.fault); !reason.empty()) std::cerr << reason << '\n';
  std::cerr << "(код " << r.code << ", файл «" << file << "»" << LoadFaultReason(file, r.code) << ")\n"
            << LoadFaultNote(file, r.code, encodingNamed);
}

// Reports a failed consultation load as the consultation program does, with
// the numeric code. Returns the exit status.
int ReportLoadFailure(const std::string& file, const TLoadOutcome& outcome, bool encodingNamed = false) {
  // The two password outcomes are tested before the code, because the code alone would not show
  // that no password could be had. Every path returns the failure status, so callers can return
  // this call's result directly.
  if (outcome.passwordUnavailable) {
    std::cerr << "okb: база знаний «" << file
              << "» защищена паролем на чтение; укажите --read-password-file Ф "
                 "или запустите okb в терминале\n";
    return kExitFailure;
  }
  // Nothing is printed here, since the prompt or the password file has already given its own
  // message.
  if (outcome.cancelled) return kExitFailure;
  const TLoadResult& r = outcome.result;
  if (r.code == kWrongPassword) {
    PrintCp1251(std::cerr, PasswordCaseText(TPasswordCase::WrongPassword));
    return kExitFailure;
  }
  ReportFileFault(file, r, encodingNamed);
  return kExitFailure;
}

std::function<TLoadResult(const char*)> EngineAttempt(TOstrel& engine, const std::string& file) {
  // The engine is held by reference and the file name by copy, so the returned function must not
  // outlive the engine but may outlive the caller's string.
  return [&engine, file](const char* password) {
    TLoadResult r;
    // The head of the file is tested only on the first attempt, before the engine reads anything.
    // A call with a password decodes bytes that have passed this test and gives the engine no
    // path.
    if (password == nullptr && (r.code = ForeignHeadCode(file)) != okb::kOk) return r;
    return engine.Load(password == nullptr ? file.c_str() : nullptr, password);
  };
}

// ---- check ----

int CheckOrLint(const TArgs& args, bool lint, const std::string& file, const TLintPrinting& printing = {}) {
  // Both commands load the same way and part only in what they print. The order of the branches
  // matters: the encoding is judged first, then come success, lint's one-line faults, check's
  // two-line faults, and last whatever is left to ReportLoadFailure. A new engine for each call
  // keeps one file's base out of the next one's result.
  TOstrel engine;
  const TLoadOutcome outcome =
      LoadForConsultation(EngineAttempt(engine, file), Value(args, "--read-password-file"));
  const TLoadResult& r = outcome.result;
  // These are the codes at which the text itself was reached. With others, such as a missing
  // password, there is no text whose encoding could be judged.
  const bool textRead = r.code == kOk || r.code == kDescriptionUnreadable || r.code == kUnknownEvidence ||
                        r.code == kSyntaxFault;
  // A fault's column counts the bytes of characters the windows would show
  // otherwise: the notice comes in its place. Other faults follow it. A base
  // that loaded holds every text of its file, and only those can be UTF-8:
  // reading the file a second time would double a large base's memory.
  const bool utf8 = textRead && (r.Ok() ? ReportUtf8Names(engine, file, std::cerr)
                                        : ReportUtf8Text(engine, file, std::cerr));
  // An unreadable description is not in this list: its notice is printed too, but the ordinary
  // report follows at the end, with utf8 passed on so that the note takes it into account.
  if (utf8 && (r.Ok() || r.code == kUnknownEvidence || r.code == kSyntaxFault)) return kExitFailure;
  if (r.Ok() && lint) return PrintWarnings(engine, file, std::cout, std::cerr, printing);
  if (r.Ok()) {
    std::cout << "Ошибки не обнаружены\n\nВсего свидетельств: " << engine.Questions()->Count()
              << "\nВозможных исходов: " << engine.Hypotheses()->Count() << '\n';
    return kExitOk;
  }
  // The code alone is not enough: the place of a fault is printed only when the load ran to its
  // own end, not when the password was missing or the prompt was broken off.
  if (lint && (r.code == kUnknownEvidence || r.code == kSyntaxFault) && !outcome.passwordUnavailable &&
      !outcome.cancelled) {
    // As the warnings read, so that an editor or a terminal can jump to it.
    const std::string reason = LoadFaultText(r.fault);
    std::cerr << file << ':' << r.line << ':' << r.column << ": ошибка: "
              << (r.code == kSyntaxFault ? "Синтаксическая ошибка" : "В правиле вывода ссылка на несуществующее свидетельство")
              << (reason.empty() ? "" : ": ") << reason << '\n';
    return kExitFailure;
  }
  // Check prints the place in words and leaves the file's name out, unlike lint, because it is
  // given exactly one file.
  if (r.code == kUnknownEvidence && !outcome.passwordUnavailable && !outcome.cancelled) {
    std::cerr << "В правиле вывода ссылка на несуществующее свидетельство\n(" << r.line
              << " строка, " << r.column << " столбец)\n";
    if (const std::string reason = LoadFaultLine(r.fault); !reason.empty()) std::cerr << reason << '\n';
    return kExitFailure;
  }
  if (r.code == kSyntaxFault && !outcome.passwordUnavailable && !outcome.cancelled) {
    std::cerr << "Синтаксическая ошибка\n(" << r.line << " строка, " << r.column
              << " столбец)\n";
    if (const std::string reason = LoadFaultLine(r.fault); !reason.empty()) std::cerr << reason << '\n';
    return kExitFailure;
  }
  return ReportLoadFailure(file, outcome, utf8);
}

int Check(const TArgs& args) {
  if (args.positional.size() != 1) return UsageError("check", "нужно имя одного файла");
  return CheckOrLint(args, false, args.positional[0]);
}

// Every file in turn; the status is the worst of theirs.
int Lint(const TArgs& args) {
  if (args.positional.empty()) return UsageError("lint", "нужно имя хотя бы одного файла");
  TLintPrinting printing;
  // The file name is added to the closing lines only when there are several files, where those
  // lines could not be told apart otherwise.
  printing.all = Flag(args, "--all");
  printing.namedSummary = args.positional.size() > 1;
  int status = kExitOk;
  // A failed file does not stop those after it. Taking the maximum relies on the success status
  // being the smallest.
  for (const std::string& file : args.positional) status = std::max(status, CheckOrLint(args, true, file, printing));
  return status;
}

// ---- info ----

int Info(const TArgs& args) {
  if (args.positional.size() != 1) return UsageError("info", "нужно имя одного файла");
  const std::string& file = args.positional[0];
  TOstrel engine;
  const TLoadOutcome outcome =
      LoadForConsultation(EngineAttempt(engine, file), Value(args, "--read-password-file"));
  if (!outcome.result.Ok()) return ReportLoadFailure(file, outcome);
  // Only a warning here: the result is not used, so a base in UTF-8 is still described and the
  // status stays 0, whereas check fails on it.
  ReportUtf8Names(engine, file, std::cerr);

  // The format is known only after the load. Any value other than the two tested below leaves the
  // form as plain text.
  const char* form = "открытый текст";
  if (engine.File().Format() == 1) form = "защищённый, с паролем на чтение";
  if (engine.File().Format() == 2) form = "защищённый, без пароля на чтение";
  std::int32_t all = 0;
  std::int32_t askable = 0;
  for (const TQuestion* q = engine.Questions()->FirstItem(); q; q = TQuestionsList::NextOf(q)) {
    ++all;
    // An evidence in the Ignored state after the load counts only in the total. Of 10 evidences
    // with 3 ignored, the line gives 10 in all and 7 that may be asked.
    if (q->State != Ignored) ++askable;
  }
  std::int32_t outcomes = 0;
  std::int32_t rules = 0;
  for (THypotheses* h = engine.Hypotheses()->FirstItem(); h; h = THypothesesList::NextOf(h)) {
    ++outcomes;
    // Rules are counted for each outcome and summed, so outcomes with 2 and 3 rules give 5.
    rules += h->Rules.Count();
  }
  std::cout << "Файл: " << file << '\n' << "Форма: " << form << '\n' << "Описание:";
  const std::vector<std::string> description = engine.DescriptionLineList();
  if (description.empty()) std::cout << " нет";
  std::cout << '\n';
  for (const std::string& line : description) std::cout << "  " << Cp1251ToUtf8(line) << '\n';
  std::cout << "Свидетельств: " << all << " (могут быть заданы: " << askable << ")\n"
            << "Исходов: " << outcomes << '\n'
            << "Правил вывода: " << rules << '\n';
  return kExitOk;
}

// ---- consult ----

bool ParseFloat(const std::string& text, float& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // std::from_chars does not accept a leading plus sign, so it is stepped over first. A text of
  // "+" alone is then empty and is refused.
  if (begin != end && *begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // The whole text must be a number: for "5x" the parse stops at the x, and ptr differs from end.
  // "inf" and "nan" do pass, so callers have to test the range or finiteness themselves. The
  // decimal separator is the point, whatever the locale.
  return ec == std::errc() && ptr == end && begin != end;
}

// Writes the protocol as Windows-1251 text with CR LF line ends, replacing
// the file atomically.
bool WriteProtocolFile(const std::string& path, const std::vector<std::string>& lines) {
  // The lines are already in Windows-1251, as BuildProtocol gives them, so they are joined without
  // any conversion; only the copy for standard output goes through PrintCp1251.
  const std::string text = JoinLinesCrLf(lines);
  int errorNumber = 0;
  const int code = WriteFileAtomically(path, text.data(), text.size(), &errorNumber);
  if (code == kAtomicWritten) return true;
  std::cerr << "okb: не удалось записать протокол в файл «" << path
            << "»: " << WriteFailureReason(errorNumber) << "; прежний файл не изменён\n";
  return false;
}

// The preferences and the output's place are settled before the base is opened, so a mistake in
// them costs no load and no password prompt. After that the order is fixed: load, replay the saved
// case, take the answers, then build the protocol from the session they left behind.
int Consult(const TArgs& args) {
  if (args.positional.size() != 1) return UsageError("consult", "нужно имя одного файла");
  const std::string& file = args.positional[0];

  TPreferences preferences;
  SetDefaultPreferences(preferences);
  if (const auto method = Value(args, "--method")) {
    if (*method == "cf") {
      preferences.answerAsCF = true;
    } else if (*method == "p") {
      preferences.answerAsCF = false;
    } else {
      return UsageError("consult", "--method принимает cf или p, а не «" + *method + "»");
    }
  }
  if (const auto scale = Value(args, "--scale")) {
    // The ends are split at the first comma, so each must use a decimal point. "-0,5,5" gives "-0"
    // and "5,5", and the second is refused because the parse stops at its comma.
    const std::size_t comma = scale->find(',');
    float no = 0;
    float yes = 0;
    if (comma == std::string::npos || !ParseFloat(scale->substr(0, comma), no) ||
        !ParseFloat(scale->substr(comma + 1), yes) || !std::isfinite(no) || !std::isfinite(yes)) {
      // The finiteness test is needed because ParseFloat accepts "inf" and "nan", which can't be
      // the end of a scale.
      return UsageError("consult", "--scale ждёт два числа через запятую, например --scale=-5,5");
    }
    // Tested before the general check below so that equal ends get a message of their own.
    if (no == yes) return UsageError("consult", "концы шкалы --scale должны различаться");
    preferences.responseNo = no;
    preferences.responseYes = yes;
    // A scale the consultation would have to change is refused, not changed.
    TPreferences kept = preferences;
    // The rule is applied to a copy, and the copy's ends are compared with those asked for. Any
    // difference means that the ends are too close or too far apart.
    KeepScaleInvariant(kept);
    if (kept.responseNo != no || kept.responseYes != yes) {
      return UsageError("consult", "концы шкалы --scale должны отстоять друг от друга не меньше чем на "
                                   "0.00001 и не больше чем на 3.4e38");
    }
  }
  if (Flag(args, "--percent")) preferences.resultsAsProbabilities = false;
  if (std::string error; !ParseRuleOptions(args.values, args.flags, preferences, error)) {
    return UsageError("consult", error);
  }

  const auto protocolFile = Value(args, "--protocol");
  const auto answers = Value(args, "--answers");
  // The base is a positional argument, which OutputIsAnInput does not look at, so it has to be
  // compared here. The answers are in that function's list as well; the test here only comes first
  // with a clearer message.
  if (protocolFile && IsSameFile(*protocolFile, file)) {
    return UsageError("consult", "--protocol называет сам файл базы знаний «" + file +
                                     "»: протокол записался бы поверх базы");
  }
  if (protocolFile && answers && IsSameFile(*protocolFile, *answers)) {
    return UsageError("consult", "--protocol называет сам файл ответов «" + *answers +
                                     "»: протокол записался бы поверх ответов");
  }
  if (protocolFile && (NotRegularOutput("consult", "--protocol", *protocolFile) ||
                       OutputIsAnInput("consult", "--protocol", *protocolFile, args))) {
    return kExitUsage;
  }

  // Answers: a file, standard input, or a person at a terminal. A line may
  // hold an :off or :undo naming every evidence of a large base.
  TLineInput in("файл ответов", kAnswerLineLimit);
  bool interactive = false;
  if (answers) {
    // The reason has already been printed by Open. An unreadable answers file is a failure with
    // status 1, not a usage error, and it is found before the base is loaded.
    if (!in.Open(*answers)) return kExitFailure;
  }
  // "--answers -" at a terminal is still a person typing.
  if (!answers || *answers == "-") interactive = isatty(STDIN_FILENO) == 1;

  TConsultationSession session;
  session.SetPreferences(preferences);
  const TLoadOutcome outcome = LoadForConsultation(
      [&session, &file](const char* password) {
        // The same head test as in EngineAttempt, made here because the session, not this
        // function, does the opening. With a password the session decodes what it already holds.
        if (password == nullptr) {
          TLoadResult foreign;
          if ((foreign.code = ForeignHeadCode(file)) != okb::kOk) return foreign;
        }
        return password == nullptr ? session.Open(file) : session.OpenWithPassword(password);
      },
      Value(args, "--read-password-file"));
  if (!outcome.result.Ok()) return ReportLoadFailure(file, outcome);
  ReportUtf8Names(session.Engine(), file, std::cerr);

  if (const auto casePath = Value(args, "--case")) {
    // Runs before the runner starts, so the consultation goes on from the state the replayed
    // answers leave. Its status is returned as it is, since a case that failed to replay leaves
    // nothing sensible to continue.
    const int replayed = ReplayCaseCommand(session, file, *casePath, Value(args, "--row"), std::cout, std::cerr);
    if (replayed != kExitOk) return replayed;
  } else if (Value(args, "--row")) {
    return UsageError("consult", "--row выбирает случай для --case");
  }

  TConsultOptions options;
  options.trace = Flag(args, "--trace");
  options.interactive = interactive;
  // A person at a terminal edits the line and gets earlier ones back; a
  // file, a pipe or output into one is read exactly as it comes.
  std::optional<TLineEditor> editor;
  // Usable also demands that the output is a terminal. With typed answers but redirected output
  // there is no editor, and the lines come through in, still counted as interactive.
  if (interactive && TLineEditor::Usable()) editor.emplace(kAnswerLineLimit);
  // With an editor the prompt has to be printed by readline, which needs it to redraw the line, so
  // the loop below fetches it with TakePrompt. Without an editor nothing fetches it.
  options.promptByReader = editor.has_value();
  TConsultRunner runner(session, std::cout, std::cerr, options);
  runner.Start();
  std::string line;
  if (editor) {
    while (!runner.Done()) {
      const TLineRead read = editor->Read(runner.TakePrompt(), line);
      if (read == TLineRead::End) break;
      // An overlong typed line has been read to its end and dropped, so the same question can be
      // asked again. In the loop without an editor it ends the reading, and ReportFault tells why.
      if (read == TLineRead::TooLong) {
        std::cerr << "okb: строка длиннее " << kAnswerLineLimit << " байт не принята\n";
        continue;
      }
      runner.Take(line);
    }
  } else {
    while (!runner.Done() && in.Next(line) == TLineRead::Line) runner.Take(line);
  }
  // When the editor did the reading, in was never read from and reports nothing. For a file it is
  // true after an overlong line, a failed read or a text in UTF-16, but not at an ordinary end.
  const bool unread = in.ReportFault();

  // Built even when the reading broke off, so the answers taken up to that point are not lost.
  const std::vector<std::string> protocol =
      BuildProtocol(session, ProtocolDateTime(std::time(nullptr)));
  // A person at the terminal sees a refusal and can answer again, so refusals count only for
  // answers that were not typed. Answers left unread are a failure either way.
  int status = (runner.HadRefusals() && !interactive) || unread ? kExitFailure : kExitOk;
  if (protocolFile) {
    if (!WriteProtocolFile(*protocolFile, protocol)) status = kExitFailure;
  } else {
    std::cout << '\n';
    for (const std::string& l : protocol) PrintCp1251(std::cout, l);
  }
  if (Flag(args, "--explain")) PrintLedgers(session, std::cout);
  return status;  // a failed standard output is found at the end, as for every command
}

// ---- protect / unprotect ----

// Opens source for editing: its whole text in source.Data(). A protected file
// needs its edit password: from passwordFile, else fallback (when given),
// else a prompt.
bool OpenSource(const std::string& path, TOstrelKNBFile& source,
                const std::optional<std::string>& passwordFile, const TSecret* fallback) {
  // Tested before the file object reads anything, so a file that is clearly no base is refused
  // without asking for a password.
  if (ForeignHeadCode(path) != okb::kOk) {
    TLoadResult fault;
    fault.code = kNotAKnowledgeBase;
    ReportFileFault(path, fault);
    return false;
  }
  source.SetMode(3);
  source.SetPurpose(2);
  bool triedFallback = false;
  // The first call, with no password, loads from the path. Later calls set the password and load
  // with no path, so the bytes already held are decoded again.
  const auto attempt = [&](const char* password) {
    if (password != nullptr) {
      source.SetEditPassword(password);
      source.Load(nullptr);
    } else {
      source.Load(path.c_str());
      // The new file's password is tried first in place of the source's own,
      // without asking; when it is wrong, a person at the terminal is told so
      // and asked.
      if (source.ErrorCode() == kEditPasswordNeeded && fallback != nullptr && !passwordFile) {
        // Remembered for the message after the loop, which must say where the wrong password came
        // from when the person never typed one for this file.
        triedFallback = true;
        source.SetEditPassword(fallback->CStr());
        source.Load(nullptr);
        // The wrong guess is returned as "a password is needed", so the loop asks as if none had
        // been tried. The message is printed here because the loop does not learn of the wrong
        // password. Without a terminal the wrong-password code is passed on as it is.
        if (source.ErrorCode() == kWrongPassword && CanPrompt()) {
          PrintCp1251(std::cerr, PasswordCaseText(TPasswordCase::WrongPassword));
          TLoadResult again;
          again.code = kEditPasswordNeeded;
          return again;
        }
      }
    }
    TLoadResult r;
    r.code = source.ErrorCode();
    return r;
  };
  TPasswordLoop loop;
  loop.asksAgain = !passwordFile.has_value();
  loop.prompt = [&](std::string& password) {
    TSecret secret;
    TPasswordFrom from = TPasswordFrom::Nowhere;
    if (!ObtainPassword(passwordFile, "Пароль на редактирование файла «" + path + "»: ", secret, from)) {
      return from == TPasswordFrom::Nowhere ? TPromptResult::Unavailable : TPromptResult::Cancelled;
    }
    password = secret.CStr();
    return TPromptResult::Given;
  };
  loop.tell = [](TPasswordCase passwordCase) { PrintCp1251(std::cerr, PasswordCaseText(passwordCase)); };
  const TOpenOutcome outcome = OpenForPurpose(TOpenPurpose::Editing, attempt, loop);
  // The second option is named only when there is a fallback, that is for protect; unprotect does
  // not accept it.
  if (outcome.passwordUnavailable) {
    std::cerr << "okb: файл «" << path << "» защищён; нужен его пароль на редактирование (--edit-password-file Ф"
              << (fallback ? " или --source-edit-password-file Ф" : "") << ")\n";
    return false;
  }
  if (outcome.cancelled) return false;
  if (source.ErrorCode() == kWrongPassword) {
    std::cerr << "okb: неверный пароль на редактирование файла «" << path << "»";
    // The new file's password was tried in place of the source's own.
    if (triedFallback) std::cerr << "; его собственный пароль задаётся --source-edit-password-file Ф";
    std::cerr << '\n';
    return false;
  }
  // What is left here is no matter of passwords. Only the code is known at this point, so the
  // report is made from a result with no line or column set.
  if (source.ErrorCode() != kOk) {
    TLoadResult fault;
    fault.code = source.ErrorCode();
    ReportFileFault(path, fault);
    return false;
  }
  return true;
}

// A null edit password asks for plain text, as unprotect does. A read password that is null or
// empty is passed on as none, because the prompt in protect lets a person leave it empty.
bool WriteBase(const std::string& path, const TOstrelKNBFile& source, const TSecret* edit,
               const TSecret* read) {
  TOstrelKNBFile target;
  target.SetMode(3);
  target.SetContent(source.Data(), source.Length());
  target.SetEditPassword(edit != nullptr ? edit->CStr() : nullptr);
  target.SetReadPassword(read != nullptr && !read->Empty() ? read->CStr() : nullptr);
  // A value left by an earlier call would otherwise be printed as the reason for this failure. If
  // Save fails without a system error, errno stays 0 and only the code is shown.
  errno = 0;
  target.Save(path.c_str());
  if (target.ErrorCode() == kOk) return true;
  std::cerr << "okb: не удалось записать файл «" << path << "»";
  if (errno != 0) std::cerr << ": " << SystemError();
  std::cerr << " (код " << target.ErrorCode() << "); прежний файл не изменён\n";
  return false;
}

// Refuses an output that is the input itself: the input would be lost.
bool SameInputAndOutput(const char* command, const TArgs& args) {
  // Both callers have made sure that there are two positional arguments. True means that the
  // output was refused for any of the three reasons and the message is already printed; the
  // comparison with the input comes last.
  if (NotRegularOutput(command, "ВЫХОД", args.positional[1])) return true;
  if (OutputIsAnInput(command, "ВЫХОД", args.positional[1], args)) return true;
  if (!IsSameFile(args.positional[0], args.positional[1])) return false;
  UsageError(command, "ВЫХОД «" + args.positional[1] + "» — тот же файл, что ВХОД; укажите другой файл");
  return true;
}

// The text of source loads as a knowledge base; otherwise the fault is
// reported and, without force, false.
bool SourceLoads(const std::string& path, const TOstrelKNBFile& source, bool force) {
  std::string failure;
  const TLoadResult r = CheckBaseText(path, source, failure);
  // A failure text means that the check itself could not be carried out, which says nothing about
  // the base. This is told apart from a fault found in the base, which leaves the text empty.
  if (!r.Ok() && !failure.empty()) {
    // No check is no fault of the base: it is written as asked.
    std::cerr << "okb: " << failure << "; она записывается без проверки\n";
    return true;
  }
  // As okb check has it: a text in UTF-8 loads garbled, and a fault's column
  // counts the bytes of its letters, so the notice comes in its place.
  const bool utf8 =
      ReportUtf8Bytes(std::string_view(reinterpret_cast<const char*>(source.Data()), source.Length()), path, std::cerr);
  // Loading is not enough: a text in UTF-8 can load without a fault and still hold garbled names,
  // so it needs force as well.
  if (r.Ok() && !utf8) return true;
  // For the two faults that carry a place, the UTF-8 notice stands alone. Any other fault is
  // reported after it, for example an unreadable description.
  if (!r.Ok() && !(utf8 && (r.code == kUnknownEvidence || r.code == kSyntaxFault))) ReportFileFault(path, r, utf8);
  // The wording follows the cause. A base that loads can only have got here because of its
  // encoding; otherwise the failed load is named.
  const std::string what = r.Ok() ? "» написана в кодировке UTF-8" : "» не загружается";
  if (force) {
    std::cerr << "okb: база знаний «" << path << what << "; она записывается всё же (--force)\n";
    return true;
  }
  std::cerr << "okb: база знаний «" << path << what << (r.Ok() ? ", поэтому" : " и")
            << " не записана; исправьте её или запишите всё же с --force\n";
  return false;
}

// The new passwords are obtained before the source is opened, since the new edit password also
// serves as the first guess for a protected source. Nothing is written until the passwords, the
// source and its check have all succeeded.
int Protect(const TArgs& args) {
  if (args.positional.size() != 2) return UsageError("protect", "нужны имена файлов ВХОД и ВЫХОД");
  if (SameInputAndOutput("protect", args)) return kExitUsage;
  TSecret edit;
  TPasswordFrom from = TPasswordFrom::Nowhere;
  if (!ObtainNewPassword(Value(args, "--edit-password-file"),
                         "Новый пароль на редактирование: ", edit, from, false)) {
    // With no file and no terminal the command line lacks something required, hence the usage
    // status. A broken-off prompt or an unreadable password file has printed its message and is a
    // plain failure.
    if (from == TPasswordFrom::Nowhere) {
      return UsageError("protect", "нужен пароль на редактирование: --edit-password-file Ф");
    }
    return kExitFailure;
  }
  TSecret read;
  const auto readFile = Value(args, "--read-password-file");
  // The read password is optional, so without a file and a terminal it stays empty and the new
  // file gets none. The edit password in the same position is an error.
  if (readFile || CanPrompt()) {
    if (!ObtainNewPassword(readFile, "Пароль на чтение (пустая строка — без пароля): ", read,
                           from, true)) {
      return kExitFailure;
    }
  }
  TOstrelKNBFile source;
  // The order of the two calls matters: SourceLoads needs the text that OpenSource has put into
  // source, and it is skipped when the opening fails.
  if (!OpenSource(args.positional[0], source, Value(args, "--source-edit-password-file"), &edit) ||
      !SourceLoads(args.positional[0], source, Flag(args, "--force"))) {
    return kExitFailure;
  }
  return WriteBase(args.positional[1], source, &edit, &read) ? kExitOk : kExitFailure;
}

int Unprotect(const TArgs& args) {
  if (args.positional.size() != 2) return UsageError("unprotect", "нужны имена файлов ВХОД и ВЫХОД");
  if (SameInputAndOutput("unprotect", args)) return kExitUsage;
  TOstrelKNBFile source;
  // There is no check of the base here, so one that does not load can still be turned into plain
  // text and corrected. The null fallback means that the only passwords tried are those from the
  // option or the prompt.
  if (!OpenSource(args.positional[0], source, Value(args, "--edit-password-file"), nullptr)) {
    return kExitFailure;
  }
  return WriteBase(args.positional[1], source, nullptr, nullptr) ? kExitOk : kExitFailure;
}

// ---- batch ----

int Batch(const TArgs& args) {
  const auto passwordFile = Value(args, "--read-password-file");
  // The loader lets the batch code open a base without knowing about passwords. It reports a
  // failure itself and returns only true or false, so the caller has no message to add. It refers
  // to passwordFile, which lives until BatchCommand returns.
  return BatchCommand(args.positional, args.values, args.flags, [&passwordFile](TOstrel& engine, const std::string& file) {
    const TLoadOutcome outcome = LoadForConsultation(EngineAttempt(engine, file), passwordFile);
    if (outcome.result.Ok()) return true;
    ReportLoadFailure(file, outcome);
    return false;
  });
}

// ---- learn ----

int Learn(const TArgs& args) {
  // The loader differs from the one in Batch only in how it words faults of the text itself;
  // passwords and loading are handled the same way.
  const auto passwordFile = Value(args, "--read-password-file");
  // A template's faults are one line each, naming its place, as the cases'
  // faults are; the container's faults keep okb's usual message.
  return LearnCommand(args.positional, args.values, args.flags, [&passwordFile](TOstrel& engine, const std::string& file) {
    const TLoadOutcome outcome = LoadForConsultation(EngineAttempt(engine, file), passwordFile);
    if (outcome.result.Ok()) return true;
    const TLoadResult& r = outcome.result;
    // A missing password or a broken-off prompt has to reach ReportLoadFailure below, so the short
    // form is used only for faults found in the text.
    if (!outcome.passwordUnavailable && !outcome.cancelled &&
        (r.code == kUnknownEvidence || r.code == kSyntaxFault || r.code == kDescriptionUnreadable)) {
      std::cerr << "okb: база-образец «" << file << "»: ";
      // This fault is printed without a line or column, unlike the two others let in by the
      // condition above.
      if (r.code == kDescriptionUnreadable) {
        std::cerr << "не удалось прочитать описание (строки до первой пустой строки)\n";
      } else {
        std::cerr << "строка " << r.line << ", столбец " << r.column << ": "
                  << (r.code == kUnknownEvidence ? "в правиле вывода ссылка на несуществующее свидетельство"
                                                 : "синтаксическая ошибка")
                  << '\n';
      }
      return false;
    }
    ReportLoadFailure(file, outcome);
    return false;
  });
}

// ---- serve ----

// One thread per core the process may run on, at most four: each thread
// holds its own copy of every base.
int ServeThreadsByDefault() { return static_cast<int>(std::min<std::size_t>(UsableProcessorCount(), 4)); }

// All options are checked first, then every base is opened once for each thread, and only then
// does the server listen, so no request can arrive while a base is still missing. A base that
// fails to load stops the start; the others are not served without it.
int Serve(const TArgs& args) {
  if (args.positional.empty()) return UsageError("serve", "нужно имя хотя бы одной базы знаний");
  web::TServerOptions options;
  if (const auto bind = Value(args, "--bind")) options.bind = *bind;
  if (const auto port = Value(args, "--port")) {
    unsigned value = 0;
    // The type is unsigned, so std::from_chars refuses "-1" by itself. Comparing end with the end
    // of the text refuses "80a", and an empty text gives an error code. The range is tested while
    // value is still wide, since the cast to unsigned short would turn 65536 into 0.
    const auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
    if (ec != std::errc() || end != port->data() + port->size() || value > 65535) {
      return UsageError("serve", "--port ждёт номер порта от 0 до 65535, а не «" + *port + "»");
    }
    options.port = static_cast<unsigned short>(value);
  }
  if (const auto limit = Value(args, "--request-time-limit")) {
    float seconds = 0;
    // The range is written as a negated "within", so a NaN, for which both comparisons are false,
    // is refused too.
    if (!ParseFloat(*limit, seconds) || !(seconds >= 0.1f && seconds <= 3600.0f)) {
      return UsageError("serve", "--request-time-limit ждёт число секунд от 0.1 до 3600, а не «" + *limit + "»");
    }
    // The limit is kept in whole milliseconds: 2.5 seconds become 2500, and a smaller fraction is
    // dropped by the cast.
    options.requestTimeLimit = std::chrono::milliseconds(static_cast<long>(seconds * 1000.0f));
  }
  options.log = Flag(args, "--log");
  int threads = ServeThreadsByDefault();
  if (const auto count = Value(args, "--threads")) {
    // A text that does not parse leaves the default in threads, so the error code has to be tested
    // and not just the range. A negative number does parse here and is refused by the lower bound.
    const auto [end, ec] = std::from_chars(count->data(), count->data() + count->size(), threads);
    if (ec != std::errc() || end != count->data() + count->size() || threads < 1 || threads > 16) {
      return UsageError("serve", "--threads ждёт число потоков от 1 до 16, а не «" + *count + "»");
    }
  }

  // Each thread serves from a service of its own: a request never waits for
  // another thread's, and nothing is shared that a request changes.
  std::vector<std::unique_ptr<web::TWebService>> services;
  for (int k = 0; k < threads; ++k) services.push_back(std::make_unique<web::TWebService>());
  // Every service is given the same bases, so the first one can stand for all when they are
  // counted for the starting message.
  web::TWebService& service = *services.front();
  const auto passwordFile = Value(args, "--read-password-file");
  for (const std::string& file : args.positional) {
    // The name is the base's part of the web address. An empty one means that the file's name
    // can't be used there, which is found before the file is opened.
    const std::string name = web::ServedName(file);
    if (name.empty()) {
      return UsageError("serve", "имя базы «" + file + "» не годится для адреса: назовите файл латинскими "
                                 "буквами, цифрами, «-», «_» или «.»");
    }
    // Computed once for each file and handed to every copy, so all threads' copies carry the same
    // value.
    const std::string digest = FileDigest(file);
    std::vector<std::unique_ptr<web::TWebBase>> copies;
    for (int k = 0; k < threads; ++k) copies.push_back(std::make_unique<web::TWebBase>(name, file, digest));
    // The password is asked once; every copy is opened with it while it is at hand.
    const TLoadOutcome outcome = LoadForConsultation(
        [&copies, &file](const char* password) {
          TLoadResult first;
          for (std::size_t k = 0; k < copies.size(); ++k) {
            TConsultationSession& session = copies[k]->Session();
            // Each call starts again with the first copy and opens the file anew. For a protected
            // base and 4 threads, the first call has no password and stops at copy 0, which needs
            // one; the second call takes all 4 copies through opening and decoding.
            TLoadResult r = session.Open(file);
            if (r.NeedsPassword() && password != nullptr) r = session.OpenWithPassword(password);
            // The first copy that fails ends the round and its result goes to the loop, so success
            // means that every copy is open. A success is reported with the first copy's result.
            if (!r.Ok()) return r;
            if (k == 0) first = r;
          }
          return first;
        },
        passwordFile);
    if (!outcome.result.Ok()) return ReportLoadFailure(file, outcome);
    // Must come before the copies are moved into the services, after which the pointers in copies
    // are empty. One copy is enough, since all hold the same base.
    ReportUtf8Names(copies.front()->Session().Engine(), file, std::cerr);
    for (int k = 0; k < threads; ++k) {
      // Copy k goes to service k, so no two threads share a base. Adding fails when the service
      // already has a base of that name, as with two files of the same name in different folders.
      if (!services[static_cast<std::size_t>(k)]->Add(std::move(copies[static_cast<std::size_t>(k)]))) {
        return UsageError("serve", "две базы с одним именем «" + name + "»: переименуйте один из файлов");
      }
    }
  }
  // The server gets plain pointers, while the services stay owned by the vector above. That vector
  // is declared before the server and so is destroyed after it.
  std::vector<web::TWebService*> serving;
  for (const auto& s : services) serving.push_back(s.get());
  web::TWebServer server(serving, options, std::cerr);
  std::string error;
  // Has to come before the starting message: with port 0 the system picks a free port, and
  // server.Port() supplies the one to print.
  if (!server.Listen(error)) {
    std::cerr << "okb serve: " << error << '\n';
    return kExitFailure;
  }
  std::cerr << "okb serve: баз знаний " << service.Bases().size() << ", потоков " << threads << ", http://"
            << options.bind << ':' << server.Port() << "/" << std::endl;
  server.Run(true);
  std::cerr << "okb serve: работа завершена" << std::endl;
  return kExitOk;
}

// ---- Dispatch ----

struct TCommand {
  // The word typed after okb. It is compared exactly, so abbreviations are not accepted.
  const char* name;
  const char* help;
  // ParseArgs refuses whatever is not in these two lists, so an option that a command reads
  // through Value or Flag has no effect until it is listed here.
  std::vector<std::string> valueOptions;
  std::vector<std::string> flagOptions;
  // Called only after the options have parsed and no help was asked for. It checks the number of
  // positional arguments itself and returns the exit status.
  int (*run)(const TArgs&);
};

}  // namespace

int OkbMain(int argc, char** argv) {
  // One row for each command joins its help, its options and its function. Adding a command means
  // a row here and a line in kMainHelp, which is written by hand.
  const std::vector<TCommand> commands = {
      {"check", kCheckHelp, {"--read-password-file"}, {}, Check},
      {"lint", kLintHelp, {"--read-password-file"}, {"--all"}, Lint},
      {"info", kInfoHelp, {"--read-password-file"}, {}, Info},
      {"consult", kConsultHelp,
       {"--answers", "--method", "--scale", "--protocol", "--read-password-file", "--case", "--row", "--stop",
        "--strategy"},
       {"--percent", "--trace", "--explain", "--no-settle"}, Consult},
      {"batch", kBatchHelp,
       {"--method", "--scale", "--missing", "--reliable", "--report", "--threads", "--read-password-file", "--stop",
        "--strategy"},
       {"--progress", "--diff", "--no-settle", "--compare"}, Batch},
      {"learn", kLearnHelp,
       {"--base", "--texts", "-o", "--output", "--alpha", "--folds", "--report", "--method", "--scale", "--missing",
        "--reliable", "--threads", "--read-password-file"},
       {"--diff"}, Learn},
      {"protect", kProtectHelp,
       {"--edit-password-file", "--read-password-file", "--source-edit-password-file"}, {"--force"},
       Protect},
      {"unprotect", kUnprotectHelp, {"--edit-password-file"}, {}, Unprotect},
      {"serve", kServeHelp, {"--bind", "--port", "--read-password-file", "--request-time-limit", "--threads"}, {"--log"}, Serve},
  };
  // Running okb with no command is a usage error, so the help goes to standard error, where it
  // can't mix with output that a script collects. When asked for, the same text goes to standard
  // output with status 0.
  if (argc < 2) {
    std::cerr << kMainHelp;
    return kExitUsage;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    // "okb help check" prints the same text as "okb check --help". A word after help that is no
    // command is an error, while "okb help" alone falls through to the general help.
    if (first == "help" && argc > 2) {
      for (const TCommand& c : commands) {
        if (argv[2] == std::string(c.name)) {
          std::cout << c.help;
          return kExitOk;
        }
      }
      return UsageError("", "неизвестная команда «" + std::string(argv[2]) + "»");
    }
    std::cout << kMainHelp;
    return kExitOk;
  }
  if (first == "--version" || first == "-V") {
    std::cout << "okb " << ProgramVersion() << '\n';
    return kExitOk;
  }
  for (const TCommand& c : commands) {
    if (first != c.name) continue;
    TArgs args;
    std::string error;
    // Parsing starts at index 2, behind the program's name and the command.
    if (!ParseArgs(argc, argv, 2, c.valueOptions, c.flagOptions, args, error)) {
      return UsageError(c.name, error);
    }
    // Handled before the command runs, so help is given even when the required files are missing
    // from the line.
    if (args.help) {
      std::cout << c.help;
      return kExitOk;
    }
    return c.run(args);
  }
  return UsageError("", "неизвестная команда «" + first + "»");
}

// Turns running out of memory into a message and the failure status. The handlers run after the
// stack has been unwound, so what run held in its own objects is already freed when the message is
// written. Exceptions of other kinds pass through to the caller.
int RunWithinMemory(const std::function<int()>& run, std::ostream& err) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    err << "okb: недостаточно памяти; работа прервана, ни один файл не записан (прежние не изменены)\n";
  } catch (const std::length_error&) {
    // The standard strings and vectors throw length_error when asked for a size beyond their
    // maximum, before any memory is requested, so it needs a handler besides the one for
    // bad_alloc.
    err << "okb: данные слишком велики для памяти; работа прервана, ни один файл не записан (прежние не изменены)\n";
  }
  return kExitFailure;
}

}  // namespace okb::cli
