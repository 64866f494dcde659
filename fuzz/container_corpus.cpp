// Writes the seed corpus of the container fuzz target into a folder: real
// protected bases made by TOstrelKNBFile (with the target's passwords) and a
// plain one, each behind a flag byte of 0 (see container.cpp).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "OstrelKNBFile.h"
#include "ResultCodes.h"

namespace {

// Both passwords must stay byte for byte those in container.cpp; otherwise the target's second
// offer is refused too and these seeds never reach its reading code.
const char kEditPassword[] = "\xEA\xEB\xFE\xF7";
const char kReadPassword[] = "\xF7\xE8\xF2\xE0\xF2\xFC";

// Saves through raw.tmp in the folder, then copies those bytes behind the flag byte; since every
// call reuses that name, calls must not overlap.
bool Write(const std::string& folder, const char* name, const std::string& text, const char* edit,
           const char* read) {
  const std::string raw = folder + "/raw.tmp";
  TOstrelKNBFile file;
  file.SetMode(3);
  file.SetContent(text.data(), static_cast<std::uint32_t>(text.size()));
  file.SetEditPassword(edit);
  file.SetReadPassword(read);
  file.Save(raw.c_str());
  if (file.ErrorCode() != okb::kOk) return false;
  std::ifstream in(raw, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::remove(raw.c_str());
  std::ofstream out(folder + "/" + name, std::ios::binary);
  // With flag 0 the target leaves the bytes unrepaired, offers an empty read password and the
  // right edit password first, and reads lines with a buffer of 2.
  out.put('\0');
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  // A hex escape swallows every hex digit after it, so a digit or a letter a to f must not
  // directly follow one.
  const std::string text =
      "\xC4\xE8\xE0\xE3\xED\xEE\xF1\xF2\xE8\xEA\xE0\r\n"
      "\r\n"
      "\xCA\xE0\xF8\xE5\xEB\xFC?\r\n"
      "\xD2\xE5\xEC\xEF\xE5\xF0\xE0\xF2\xF3\xF0\xE0?\r\n"
      "\r\n"
      "\xC3\xF0\xE8\xEF\xEF,0.1,1,0.9,0.2,2,0.8,0.3\r\n";
  // The first failure stops the chain, so later seeds are not written.
  bool ok = Write(folder, "plain.okb", text, nullptr, nullptr) &&
            Write(folder, "edit-only.okb", text, kEditPassword, nullptr) &&
            Write(folder, "both-passwords.okb", text, kEditPassword, kReadPassword) &&
            Write(folder, "empty.okb", "", kEditPassword, nullptr) &&
            Write(folder, "letter-a.okb", "A", kEditPassword, kReadPassword) &&
            Write(folder, "lines.okb", "a\r\nbb\r\n\tc\r\nddd\rX", kEditPassword, nullptr);
  return ok ? 0 : 1;
}
