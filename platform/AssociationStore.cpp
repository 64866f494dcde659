#include "AssociationStore.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace okb {

namespace {

// The store's first line; a file that does not start with it is not ours and
// reads as empty.
constexpr char kHeader[] = "OstrelAssociationStore 1";

// One entry per line: the key, a tab, the value, each with backslash, tab,
// CR, LF and NUL escaped, so no value can break the line structure.
std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Unescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      c = text[++i];
      switch (c) {
        case 't': c = '\t'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case '0': c = '\0'; break;
        default: break;  // "\\" and anything unknown stand for themselves
      }
    }
    out += c;
  }
  return out;
}

locale_t CaseLocale() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// Decodes one UTF-8 sequence at text[i]; false (i unchanged) when the bytes
// there are not a valid sequence.
bool DecodeUtf8(const std::string& text, std::size_t& i, char32_t& code) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  int length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    code = lead;
    ++i;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return false;
  }
  if (i + length > text.size()) return false;
  for (int k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return false;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  code = value;
  i += length;
  return true;
}

// A text in which every character is replaced by its lower-case form; bytes
// that are not valid UTF-8 are kept, marked so that they never equal a
// character.
std::u32string FoldCase(const std::string& text) {
  std::u32string out;
  out.reserve(text.size());
  locale_t locale = CaseLocale();
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    if (!DecodeUtf8(text, i, code)) {
      out += static_cast<char32_t>(0x110000 + static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    if (locale != static_cast<locale_t>(nullptr)) {
      code = static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), locale));
    } else if (code >= 'A' && code <= 'Z') {
      code += 'a' - 'A';
    }
    out += code;
  }
  return out;
}

// Registry keys are found without regard to letter case; the spelling of
// the first writer is kept.
using EntryMap = std::map<std::u32string, TAssociationStore::Entry>;

bool ReadEntries(const std::string& path, EntryMap& entries) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;  // not an entry; skipped rather than guessed at
    std::string key = Unescape(line.substr(0, tab));
    std::string value = Unescape(line.substr(tab + 1));
    auto [it, inserted] = entries.try_emplace(FoldCase(key), key, value);
    if (!inserted) it->second.second = std::move(value);
  }
  return true;
}

std::string Reason(const char* what, const std::string& path, int error) {
  return std::string(what) + " \"" + path + "\": " + std::strerror(error);
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes data to path through a new file in the same folder (created
// exclusively, mode 0600), flushed and renamed over the old file, then the
// folder is synced: a failed write leaves the old file whole and no stray
// temporary file.
bool WriteFileReplacing(const std::string& path, const std::string& data, std::string& error) {
  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = Reason("Не удаётся создать файл в папке", folder.string(), errno);
    return false;
  }
  bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    error = Reason("Не удаётся записать файл", path, saved);
    return false;
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

TAssociationStore::TAssociationStore(std::string path) : path_(std::move(path)) {}

std::string TAssociationStore::ReadDefault(const std::string& key) const {
  EntryMap entries;
  if (!ReadEntries(path_, entries)) return {};
  const auto it = entries.find(FoldCase(key));
  return it == entries.end() ? std::string() : it->second.second;
}

std::vector<TAssociationStore::Entry> TAssociationStore::ReadAll() const {
  EntryMap entries;
  ReadEntries(path_, entries);
  std::vector<Entry> out;
  out.reserve(entries.size());
  for (auto& [folded, entry] : entries) out.push_back(entry);
  return out;
}

bool TAssociationStore::WriteDefaults(const std::vector<Entry>& updates, std::string& error) {
  EntryMap entries;
  ReadEntries(path_, entries);
  for (const auto& [key, value] : updates) {
    auto [it, inserted] = entries.try_emplace(FoldCase(key), key, value);
    if (!inserted) it->second.second = value;
  }
  std::string data = std::string(kHeader) + "\n";
  for (const auto& [folded, entry] : entries) {
    data += Escape(entry.first) + "\t" + Escape(entry.second) + "\n";
  }

  const std::filesystem::path target(path_);
  if (target.has_parent_path()) {
    std::error_code code;
    std::filesystem::create_directories(target.parent_path(), code);
    if (code) {
      error = Reason("Не удаётся создать папку", target.parent_path().string(), code.value());
      return false;
    }
  }
  return WriteFileReplacing(path_, data, error);
}

std::string AssociationCommand(const std::string& executablePath) {
  return "\"" + executablePath + "\" \"%1\"";
}

std::string AssociationIcon(const std::string& executablePath) {
  const std::size_t slash = executablePath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : executablePath.substr(0, slash + 1);
  return "\"" + folder + kAssociationIconFile + "\"";
}

bool IsAssociated(const TAssociationStore& store, const std::string& executablePath) {
  if (store.ReadDefault(kAssociationExtensionKey) != kAssociationTypeName) return false;
  return EqualIgnoringCase(store.ReadDefault(kAssociationCommandKey), AssociationCommand(executablePath));
}

bool RegisterAssociation(TAssociationStore& store, const std::string& executablePath, std::string& error) {
  return store.WriteDefaults({{kAssociationExtensionKey, kAssociationTypeName},
                              {kAssociationTypeName, kAssociationDescription},
                              {kAssociationIconKey, AssociationIcon(executablePath)},
                              {kAssociationCommandKey, AssociationCommand(executablePath)}},
                             error);
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) { return FoldCase(a) == FoldCase(b); }

}  // namespace okb
