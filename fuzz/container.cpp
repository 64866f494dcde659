// Fuzz target for the knowledge-base file: any bytes are loaded for
// consultation and for editing, with and without passwords, and every byte is
// read back through GetLine and GetByte. Nothing may read outside the buffer,
// and every outcome must be a result code.
//
// Input: one flag byte, then the file.
//   bit 0     repair the checksum (so that changes reach the decoder)
//   bit 1     put a marker and the header text in front of the file
//   bits 2-3  read password offered first: none, right, wrong, the edit one
//   bits 4-5  edit password offered first: right, wrong, none, the read one
//             (after a refusal the right one is offered)
//   bits 6-7  GetLine buffer size: 2, 5, 64, 1024
// The seeds in corpus/container were written with the passwords below.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OstrelKNBCoding.h"
#include "OstrelKNBFile.h"
#include "ResultCodes.h"

namespace {

const char kEditPassword[] = "\xEA\xEB\xFE\xF7";        // "ключ"
const char kReadPassword[] = "\xF7\xE8\xF2\xE0\xF2\xFC";  // "читать"

const std::string& ScratchPath() {
  static const std::string path = [] {
    std::string name = "/tmp/okb-fuzz-container-XXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0) std::abort();
    ::close(fd);
    std::atexit([] { ::unlink(ScratchPath().c_str()); });
    return name;
  }();
  return path;
}

void ReadEverything(TOstrelKNBFile& file, int lineSize) {
  std::vector<char> line(static_cast<std::size_t>(lineSize));
  for (;;) {
    char* got = file.GetLine(line.data(), lineSize);
    if (got == nullptr && file.ErrorCode() != okb::kOk) break;
    if (file.Position() > file.Length()) std::abort();
  }
  file.Seek(0, 0);
  std::vector<std::uint8_t> single;
  for (int b; (b = file.GetByte()) >= 0;) {
    if (file.Position() > file.Length()) std::abort();
    single.push_back(static_cast<std::uint8_t>(b));
  }
  const std::int32_t singleEnd = file.ErrorCode();
  // The bulk reading, in batches of every kind of size, gives the same bytes
  // and ends with the same code.
  file.Seek(0, 0);
  std::vector<std::uint8_t> bulk;
  std::uint8_t batch[70000];
  const std::uint32_t sizes[] = {1, 7, 4096, sizeof batch};
  for (std::size_t k = 0;; ++k) {
    const std::uint32_t want = sizes[k % 4];
    const std::uint32_t got = file.GetBytes(batch, want);
    bulk.insert(bulk.end(), batch, batch + got);
    if (got < want) break;
  }
  if (bulk != single || file.ErrorCode() != singleEnd) std::abort();
  file.Seek(0, 2);
  file.GetByte();
  file.Seek(3, 0);
  file.GetByte();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::vector<std::uint8_t> bytes;
  if (flags & 2) {
    bytes.push_back(0);
    bytes.insert(bytes.end(), okb::knb::kHeaderText, okb::knb::kHeaderText + okb::knb::kHeaderSize);
  }
  bytes.insert(bytes.end(), data + 1, data + size);
  if ((flags & 1) && bytes.size() >= okb::knb::kFillerCountOffset + okb::knb::kChecksumSize) {
    const std::size_t body = bytes.size() - okb::knb::kChecksumSize;
    const std::uint32_t sum = okb::knb::Checksum(bytes.data(), body);
    for (int i = 0; i < 4; ++i) bytes[body + i] = static_cast<std::uint8_t>(sum >> (24 - 8 * i));
  }
  const std::string& path = ScratchPath();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);

  const int lineSizes[] = {2, 5, 64, 1024};
  const int lineSize = lineSizes[flags >> 6];

  {
    TOstrelKNBFile file;
    file.SetMode(1);
    file.SetPurpose(1);
    file.Load(path.c_str());
    if (file.ErrorCode() == okb::kReadPasswordNeeded) {
      const char* offered[] = {"", kReadPassword, "wrong", kEditPassword};
      file.SetReadPassword(offered[(flags >> 2) & 3]);
      file.Load(nullptr);
      if (file.ErrorCode() == okb::kWrongPassword || file.ErrorCode() == okb::kReadPasswordNeeded) {
        file.SetReadPassword(kReadPassword);
        file.Load(nullptr);
      }
    }
    if (file.ErrorCode() == okb::kOk) ReadEverything(file, lineSize);
  }
  {
    TOstrelKNBFile file;
    file.SetMode(3);
    file.SetPurpose(2);
    file.Load(path.c_str());
    if (file.ErrorCode() == okb::kEditPasswordNeeded) {
      const char* offered[] = {kEditPassword, "wrong", "", kReadPassword};
      file.SetEditPassword(offered[(flags >> 4) & 3]);
      file.Load(nullptr);
      if (file.ErrorCode() == okb::kWrongPassword || file.ErrorCode() == okb::kEditPasswordNeeded) {
        file.SetEditPassword(kEditPassword);
        file.Load(nullptr);
      }
    }
    if (file.ErrorCode() == okb::kOk) {
      if (file.Length() > file.Capacity()) std::abort();
      unsigned sum = 0;
      for (std::uint32_t i = 0; i < file.Length(); ++i) sum += file.Data()[i];
      if (sum == 0xFFFFFFFFu) std::abort();  // keeps the loop from being dropped
      ReadEverything(file, lineSize);
      file.Seek(1, 2);
      file.PutByte(0);
    }
  }
  return 0;
}
