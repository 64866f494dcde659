// The bounded line reader: line ends, the bound, a line that never ends, a
// failing read, and a pipe that gives its lines one at a time.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "BoundedLines.h"

namespace okb::cli {
namespace {

// What the reader gives for input, until it stops: lines, then "<end>",
// "<too long>" or "<failed>".
std::vector<std::string> ReadAll(const std::string& input, std::size_t maxLength) {
  ::signal(SIGPIPE, SIG_IGN);  // the reader may stop before the writer is done
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  std::thread writer([&] {
    (void)!::write(ends[1], input.data(), input.size());
    ::close(ends[1]);
  });
  std::vector<std::string> got;
  TBoundedLineReader reader(ends[0], maxLength);
  std::string line;
  for (;;) {
    const TLineRead r = reader.Next(line);
    if (r == TLineRead::Line) {
      got.push_back(line);
      continue;
    }
    got.push_back(r == TLineRead::End ? "<end>" : r == TLineRead::TooLong ? "<too long>" : "<failed>");
    // Once stopped, it stays stopped.
    EXPECT_EQ(reader.Next(line), r);
    EXPECT_EQ(line, "");
    break;
  }
  ::close(ends[0]);  // the writer may still be blocked on a long input
  writer.join();
  return got;
}

TEST(BoundedLinesTest, LinesAndTheBound) {
  using V = std::vector<std::string>;
  const std::string big(200000, 'x');
  struct Case {
    const char* name;
    std::string input;
    std::size_t maxLength;
    V expected;
  } cases[] = {
      {"nothing", "", 10, {"<end>"}},
      {"LF and CR LF", "a\nbb\r\n\nc", 10, {"a", "bb", "", "c", "<end>"}},
      {"a lone CR at the end is no line", "a\n\r", 10, {"a", "<end>"}},
      {"exactly the bound", "12345\n", 5, {"12345", "<end>"}},
      {"the bound with CR LF", "12345\r\n", 5, {"12345", "<end>"}},
      {"the bound, last line without end", "12345", 5, {"12345", "<end>"}},
      {"one over", "ok\n123456\nnever\n", 5, {"ok", "<too long>"}},
      {"one over, last line", "ok\n123456", 5, {"ok", "<too long>"}},
      {"a CR inside counts", "1234\r5\n", 5, {"<too long>"}},
      {"lines across blocks", big + "\n" + big + "\r\nz\n", big.size(), {big, big, "z", "<end>"}},
      {"no line end at all", std::string(300000, 'z'), 1000, {"<too long>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAll(c.input, c.maxLength), c.expected);
  }
}

TEST(BoundedLinesTest, EndlessInputIsRefusedAtTheBound) {
  const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(zero, 0);
  TBoundedLineReader reader(zero, 1 << 20);
  std::string line;
  EXPECT_EQ(reader.Next(line), TLineRead::TooLong);
  EXPECT_EQ(reader.LineNumber(), 1u);
  EXPECT_LT(line.capacity(), 4u << 20) << "it read far past the bound";
  ::close(zero);
}

TEST(BoundedLinesTest, FailedReadGivesItsErrno) {
  const int folder = ::open("/", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  TBoundedLineReader reader(folder, 100);
  std::string line;
  EXPECT_EQ(reader.Next(line), TLineRead::Failed);
  EXPECT_EQ(reader.Error(), EISDIR);
  ::close(folder);
}

// A pipe whose writer waits for each line to be taken before it writes the
// next: a reader that waited for more than the line would never get it.
TEST(BoundedLinesTest, PipeGivesEachLineAsItComes) {
  int toReader[2];
  int toWriter[2];
  ASSERT_EQ(::pipe(toReader), 0);
  ASSERT_EQ(::pipe(toWriter), 0);
  std::thread writer([&] {
    for (const char* line : {"first\n", "second\r\n"}) {
      (void)!::write(toReader[1], line, std::char_traits<char>::length(line));
      char taken = 0;
      if (::read(toWriter[0], &taken, 1) != 1) break;
    }
    // The last line has no line end: only the end of the input ends it.
    (void)!::write(toReader[1], "third", 5);
    ::close(toReader[1]);
  });
  TBoundedLineReader reader(toReader[0], 64);
  std::vector<std::string> got;
  std::string line;
  while (reader.Next(line) == TLineRead::Line) {
    got.push_back(line);
    (void)!::write(toWriter[1], "k", 1);
  }
  writer.join();
  EXPECT_EQ(got, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(reader.LineNumber(), 4u);
  for (int fd : {toReader[0], toWriter[0], toWriter[1]}) ::close(fd);
}

}  // namespace
}  // namespace okb::cli
