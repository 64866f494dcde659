// okb serve's server through real HTTP on a local port: bad input of every
// kind is refused while the server goes on serving, a slow client is cut
// off by the request's time limit, nothing is written, and on random bases
// and answer lists a step equals the core's consultation.
#include "WebServer.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "KnowledgeBaseGenerator.h"
#include "TemporaryFolder.h"
#include "WebTestSupport.h"

namespace okb::web::test {
namespace {

using nlohmann::json;

// Runs a server over a service that holds a few bases, sends it requests through sockets and
// checks the status, headers and JSON that come back. The fixture copies its bases into a
// temporary folder and compares that folder after each test; the last two tests build their own
// services. The thread test takes its expected answer from a service called directly, and the
// property test takes it from a consultation run on the same file. A service must outlive its
// server, and once the server runs the tests reach the service only through requests.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Holds names only, "." and ".." among them, in a set because readdir promises no order. A folder
// that cannot be opened gives an empty set.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

// A base whose texts are markup: they must reach a client as text.
const char kMarkupBase[] =
    "<b>Описание</b> & <script>alert(1)</script>\r\n"
    "\r\n"
    "<script>alert(\"вопрос\")</script>\r\n"
    "Второй <img src=x onerror=alert(1)>\r\n"
    "\r\n"
    "<script>исход</script>,0.5,0,0.9,0.1,1,0.8,0.2\r\n"
    "Другой \"исход\",0.3,0,0.2,0.7\r\n";

// Members are destroyed in reverse order, so service_ goes before the temporary folder that holds
// its bases. Servers are locals of the test bodies and are gone before TearDown runs.
class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temporary_.Made());
    folder_ = temporary_.Path().string();
    for (const char* name : {"car.okb", "houseplant.okb"}) WriteFile(folder_ + "/" + name, ReadFile(Example(name)));
    WriteFile(folder_ + "/markup.okb", Utf8ToCp1251Lossy(kMarkupBase));
    service_ = ServiceOf({folder_ + "/car.okb", folder_ + "/houseplant.okb", folder_ + "/markup.okb"});
    ASSERT_NE(service_, nullptr);
    // Taken after the bases are opened, so the comparison in TearDown covers the serving alone.
    before_ = Listing(folder_);
  }
  void TearDown() override {
    // The server never writes a file: the folder of its bases is as it was.
    EXPECT_EQ(Listing(folder_), before_);
    // Equal names would not show a rewritten file, so the bytes of car.okb, the base most requests
    // go to, are compared as well.
    EXPECT_EQ(ReadFile(folder_ + "/car.okb"), ReadFile(Example("car.okb")));
  }
  // The server still answers a sound step on another base.
  void ExpectStillServing(unsigned short port) {
    const THttpAnswer a = Request(port, "POST", "/api/houseplant/step", R"({"answers":[[0,"5"]]})");
    EXPECT_EQ(a.status, 200) << a.body;
  }

  okb::test::TTemporaryFolder temporary_;
  std::string folder_;
  std::set<std::string> before_;
  std::unique_ptr<TWebService> service_;
};

// The length is counted in bytes from the body given, so a case with truncated JSON is still a
// complete HTTP request and the refusal comes from the JSON. Connection: close lets ReadAll end
// when the server closes. Each header in extra must bring its own CR LF.
std::string Raw(const std::string& target, const std::string& body, const std::string& extra = {}) {
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST_F(WebServerTest, BadInputIsRefusedWithARussianMessageAndTheServerGoesOn) {
  TRunningServer server(*service_);
  ASSERT_TRUE(server.Listening());
  const std::string tenMegabytes(10u << 20, ' ');
  std::string chunked = "POST /api/car/step HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Eleven chunks of 0x100000 bytes, 1 MiB each, so 11 MiB in all. No Content-Length announces the
  // size, so the limit has to be noticed while the chunks arrive.
  for (int k = 0; k < 11; ++k) chunked += "100000\r\n" + std::string(0x100000, ' ') + "\r\n";
  chunked += "0\r\n\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
    const char* message;  // a part of the error text, or empty
  };
  // The rows go from broken JSON through wrong types, wrong values and oversized bodies to paths
  // and broken HTTP. Neighbouring rows differ on purpose: 1e400 does not fit a double and fails as
  // JSON, while 99999999999999 is a sound number that must be refused as an unknown evidence, not
  // cut down to a valid one. Without a method, "5" is a sound answer and "9" is not; with method
  // p, "1.5" is already out of range.
  const Case cases[] = {
      {"truncated JSON", Raw("/api/car/step", R"({"answers":[[0,"5"])"), 400, "не JSON"},
      {"not JSON", Raw("/api/car/step", "answers=0"), 400, "не JSON"},
      {"empty body", Raw("/api/car/step", ""), 400, "не JSON"},
      {"an array", Raw("/api/car/step", "[]"), 400, "объектом JSON"},
      {"a number beyond a double", Raw("/api/car/step", R"({"answers":[[1e400,"5"]]})"), 400, "не JSON"},
      {"a huge outcome number", Raw("/api/car/how", R"({"answers":[],"outcome":1e400})"), 400, "не JSON"},
      {"invalid UTF-8", Raw("/api/car/step", "{\"answers\":[[0,\"\xff\xfe\"]]}"), 400, "не JSON"},
      {"deep nesting", Raw("/api/car/step", std::string(200000, '[') + std::string(200000, ']')), 400, ""},
      {"unknown field", Raw("/api/car/step", R"({"answer":[]})"), 400, "неизвестное поле"},
      {"method of a wrong type", Raw("/api/car/step", R"({"method":1})"), 400, "method"},
      {"unknown method", Raw("/api/car/step", R"({"method":"x"})"), 400, "method"},
      {"answers not a list", Raw("/api/car/step", R"({"answers":"5"})"), 400, "answers"},
      {"a number as the answer", Raw("/api/car/step", R"({"answers":[[0,5]]})"), 400, "пара"},
      {"a text as the number", Raw("/api/car/step", R"({"answers":[["0","5"]]})"), 400, "пара"},
      {"a fraction as the number", Raw("/api/car/step", R"({"answers":[[0.5,"5"]]})"), 400, "пара"},
      {"a triple", Raw("/api/car/step", R"({"answers":[[0,"5",1]]})"), 400, "пара"},
      {"off of a wrong type", Raw("/api/car/step", R"({"off":[1.5]})"), 400, "off"},
      {"unknown evidence", Raw("/api/car/step", R"({"answers":[[999,"5"]]})"), 400, "нет в базе знаний"},
      {"huge evidence number", Raw("/api/car/step", R"({"answers":[[99999999999999,"5"]]})"), 400, "нет в базе"},
      {"negative evidence", Raw("/api/car/step", R"({"answers":[[-1,"5"]]})"), 400, "нет в базе знаний"},
      {"unknown off evidence", Raw("/api/car/step", R"({"off":[999]})"), 400, "нет в базе знаний"},
      {"an answer out of range", Raw("/api/car/step", R"({"answers":[[0,"9"]]})"), 400, "Введено неверное значение"},
      {"a probability out of range", Raw("/api/car/step", R"({"method":"p","answers":[[0,"1.5"]]})"), 400,
       "Введено неверное значение"},
      {"a word as the answer", Raw("/api/car/step", R"({"answers":[[0,"да"]]})"), 400, "Введено неверное значение"},
      {"an evidence answered twice", Raw("/api/car/step", R"({"answers":[[0,"1"],[0,"2"]]})"), 400, "уже дан"},
      {"an answered evidence switched off", Raw("/api/car/step", R"({"answers":[[0,"1"]],"off":[0]})"), 400,
       "отключено"},
      {"10 MB body", Raw("/api/car/step", tenMegabytes), 413, "1 МиБ"},
      {"10 MB chunked body", chunked, 413, "1 МиБ"},
      {"10 MB upload", Raw("/api/car/upload", tenMegabytes), 413, "1 МиБ"},
      {"a base not served", Raw("/api/bus/step", "{}"), 404, "не открыта"},
      {"a page not served", "GET /bus HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 404, ""},
      {"dot-dot", "GET /assets/../../etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 404, ""},
      {"encoded dot-dot", "GET /assets/%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 404, ""},
      {"encoded slash", Raw("/api/car%2Fstep", "{}"), 404, ""},
      {"absolute form", "GET http://x/../etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 404, ""},
      {"not HTTP", "HELLO\r\n\r\n", 400, "HTTP"},
      {"huge headers", "GET / HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", 431, ""},
      {"a wrong content length", "POST /api/car/step HTTP/1.1\r\nContent-Length: x\r\n\r\n{}", 400, "HTTP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSocket s(server.Port());
    ASSERT_TRUE(s.Ok());
    // The result of Send is not checked, since a server may refuse a 10 MB body without reading it
    // to the end.
    s.Send(c.request);
    const THttpAnswer a = Parse(s.ReadAll());
    EXPECT_EQ(a.status, c.status) << a.headers;
    // With exceptions off, a body that is not JSON gives a discarded value, which fails the
    // is_object check and prints the body instead of throwing.
    const json error = json::parse(a.body, nullptr, false);
    ASSERT_TRUE(error.is_object()) << a.body;
    // An empty message is found at position 0, so those rows accept any error text but still need
    // the error field to be a string.
    EXPECT_NE(error["error"].get<std::string>().find(c.message), std::string::npos) << error.dump();
    ExpectStillServing(server.Port());
  }
}

TEST_F(WebServerTest, TextsOfTheBaseTravelAsJsonTextUnderAStrictPolicy) {
  TRunningServer server(*service_);
  const THttpAnswer a = Request(server.Port(), "POST", "/api/markup/step", R"({"answers":[]})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_NE(a.headers.find("Content-Type: application/json; charset=utf-8"), std::string::npos);
  EXPECT_NE(a.headers.find("Content-Security-Policy: default-src 'none'; script-src 'self'"), std::string::npos);
  EXPECT_NE(a.headers.find("X-Content-Type-Options: nosniff"), std::string::npos);
  const json step = json::parse(a.body);
  // Parsing undoes only the JSON escapes, so the text must equal the base's own, with no HTML
  // escaping added by the server.
  EXPECT_EQ(step["question"]["text"], "<script>alert(\"вопрос\")</script>");
  std::set<std::string> names;
  // Collected in a set, so the order of the results does not matter here.
  for (const json& r : step["results"]) names.insert(r["name"]);
  EXPECT_EQ(names, (std::set<std::string>{"<script>исход</script>", "Другой \"исход\""}));
  const json info = json::parse(Request(server.Port(), "GET", "/api/markup").body);
  EXPECT_EQ(info["description"][0], "<b>Описание</b> & <script>alert(1)</script>");
}

TEST_F(WebServerTest, AClientSendingAByteAtATimeIsCutOffWhileOthersAreServed) {
  // The limit is longer than the one-second pause between bytes. A timer restarted by each byte
  // would never run out; only a limit on the whole request cuts these clients off.
  TRunningServer server(*service_, std::chrono::milliseconds(1500));
  const std::string request = Raw("/api/car/step", R"({"answers":[[0,"5"],[2,"4"],[5,"-3"],[7,"1"]]})");
  std::vector<std::unique_ptr<TSocket>> slow;
  for (int k = 0; k < 20; ++k) {
    slow.push_back(std::make_unique<TSocket>(server.Port()));
    ASSERT_TRUE(slow.back()->Ok());
    slow.back()->Send(request.substr(0, 1));
  }
  // Twenty slow clients hold nothing: a sound request is answered meanwhile.
  ExpectStillServing(server.Port());
  // Then each slow client sends a byte a second (the whole request would
  // take minutes) and is cut off by the time limit before it has sent it
  // all, others being served all the while.
  std::size_t sent = 1;
  bool allClosed = false;
  while (sent < request.size() && !allClosed) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Starts true in each round and stays so only if every client is found closed. One client
    // still open makes it false, and the loop goes on to the next byte.
    allClosed = true;
    for (auto& s : slow) {
      s->Send(request.substr(sent, 1));
      allClosed = allClosed && s->PeerClosed(0);
    }
    ++sent;
    ExpectStillServing(server.Port());
  }
  EXPECT_TRUE(allClosed) << "the slow clients sent the whole request: " << sent << " bytes";
  ExpectStillServing(server.Port());
}

TEST_F(WebServerTest, KeptAliveConnectionsAnswerRequestAfterRequest) {
  TRunningServer server(*service_);
  TSocket s(server.Port());
  const std::string body = R"({"answers":[[0,"5"]]})";
  const std::string one = "POST /api/car/step HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n" + body;
  // All three requests go out before any answer is read, so the server must use Content-Length to
  // find where one ends and the next begins. Only the last asks to close, which is what lets
  // ReadAll return.
  s.Send(one + one + "GET /api/car HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const std::string all = s.ReadAll();
  std::size_t count = 0;
  for (std::size_t at = all.find("HTTP/1.1 200"); at != std::string::npos; at = all.find("HTTP/1.1 200", at + 1)) ++count;
  EXPECT_EQ(count, 3u) << all.substr(0, 400);
}

// Three serving threads, each with its own copy of the bases: connections
// opened together are all taken and handed out in turn, and whichever thread
// answers, a step is the same answer, byte for byte.
TEST(WebServerThreads, ConnectionsOpenedTogetherAreAllAnsweredAlikeByEveryThread) {
  // Owns the services; the server gets plain pointers to them. Declared before the server, so the
  // copies are destroyed after it.
  std::vector<std::unique_ptr<TWebService>> copies;
  std::vector<TWebService*> services;
  for (int k = 0; k < 3; ++k) {
    copies.push_back(ServiceOf({Example("car.okb"), Example("computer.okb")}));
    ASSERT_NE(copies.back(), nullptr);
    services.push_back(copies.back().get());
  }
  const std::string body = R"({"method":"cf","answers":[[0,"5"],[2,"-3"]]})";
  // Computed before the server starts, while no serving thread can be using this copy.
  const std::string expected = copies.front()->Handle("POST", "/api/car/step", body).body;
  TRunningServer server(services);
  ASSERT_TRUE(server.Listening());
  std::vector<std::unique_ptr<TSocket>> sockets;
  for (int k = 0; k < 12; ++k) sockets.push_back(std::make_unique<TSocket>(server.Port()));
  const std::string one = "POST /api/car/step HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n" + body;
  const std::string last = "POST /api/car/step HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body;
  for (const auto& s : sockets) ASSERT_TRUE(s->Send(one + one + last));
  for (std::size_t k = 0; k < sockets.size(); ++k) {
    SCOPED_TRACE("connection " + std::to_string(k));
    std::string all = sockets[k]->ReadAll();
    int answers = 0;
    // Cuts one answer off the front in each round. With status lines at 0 and 400, the first 400
    // bytes are parsed and erased, and the next answer then starts at 0. The last answer has no
    // successor, so it takes the rest and empties the string, which ends the loop.
    for (std::size_t at = all.find("HTTP/1.1 "); at != std::string::npos; at = all.find("HTTP/1.1 ")) {
      const std::size_t next = all.find("HTTP/1.1 ", at + 1);
      const THttpAnswer a = Parse(all.substr(at, next == std::string::npos ? std::string::npos : next - at));
      EXPECT_EQ(a.status, 200);
      EXPECT_EQ(a.body, expected);
      ++answers;
      all.erase(0, next == std::string::npos ? all.size() : next);
    }
    EXPECT_EQ(answers, 3);
  }
}

// Random bases of the generator, random answer lists and switched-off
// evidences, both methods: every step the server answers is the core's.
TEST(WebServerProperty, OnRandomBasesAStepEqualsTheCoresConsultation) {
  okb::test::TTemporaryFolder temporary;
  ASSERT_TRUE(temporary.Made());
  const std::string folder = temporary.Path().string();
  // A fixed seed makes each run repeat the same cases. Adding or moving a draw changes all the
  // cases after it.
  bench::TSplitMix random(20270103);
  int compared = 0;
  int refused = 0;
  for (int b = 0; b < 12; ++b) {
    bench::TGeneratorOptions options;
    options.evidences = 5 + static_cast<std::int32_t>(random.Below(60));
    options.outcomes = 2 + static_cast<std::int32_t>(random.Below(30));
    // Never more rules than there are evidences: 5 evidences give 1 to 5 rules for an outcome, 64
    // give 1 to 12.
    options.rulesPerOutcome = 1 + static_cast<std::int32_t>(random.Below(static_cast<std::uint32_t>(std::min(options.evidences, 12))));
    options.seed = random.Next();
    const std::string file = folder + "/random" + std::to_string(b) + ".okb";
    ASSERT_EQ(bench::WriteKnowledgeBase(file, bench::GenerateKnowledgeBaseText(options)), 0);
    const auto service = ServiceOf({file});
    ASSERT_NE(service, nullptr);
    // Mostly evidences that can be asked; now and then one that cannot, which
    // both must refuse.
    std::vector<std::int32_t> askable;
    std::vector<std::int32_t> ignored;
    const TOstrel& engine = service->Bases().front()->Session().Engine();
    for (const TQuestion* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
      (q->State == Ignored ? ignored : askable).push_back(q->Number);
    }
    // Started after the base was read here: from now on only its thread touches it.
    TRunningServer server(*service);
    ASSERT_TRUE(server.Listening());
    for (int run = 0; run < 15; ++run) {
      const bool certainty = random.Below(2) == 0;
      std::vector<std::int32_t> order = askable;
      // About one run in eight adds an evidence that cannot be asked. The shuffle then decides
      // whether it is answered, may be switched off or goes unused.
      if (!ignored.empty() && random.Below(8) == 0) order.push_back(ignored[random.Below(static_cast<std::uint32_t>(ignored.size()))]);
      // A Fisher-Yates shuffle of distinct numbers. The front part is answered and switched-off
      // evidences come from the rest, so no case answers an evidence twice or switches off an
      // answered one.
      for (std::size_t k = order.size(); k > 1; --k) std::swap(order[k - 1], order[random.Below(static_cast<std::uint32_t>(k))]);
      TCase c;
      // The added 1 makes both ends possible: no answers at all, or an answer for every evidence
      // in order.
      const std::size_t answers = random.Below(static_cast<std::uint32_t>(order.size()) + 1);
      for (std::size_t k = 0; k < answers; ++k) {
        TCaseAnswer a;
        a.evidence = order[k];
        a.method = certainty ? TCaseMethod::Certainty : TCaseMethod::Probability;
        // Certainties run from -5 to 5 in steps of 0.01, probabilities from 0 to 1 in steps of
        // 0.001. A draw of 250 gives -2.5 or 0.25.
        const double value = certainty ? -5.0 + random.Below(1001) / 100.0 : random.Below(1001) / 1000.0;
        a.text = FormatC("%g", value);
        a.column = static_cast<std::int32_t>(k + 1);
        c.answers.push_back(a);
      }
      for (std::size_t k = answers; k < order.size(); ++k) {
        if (random.Below(6) == 0) c.off.push_back(order[k]);
      }
      // Works from the file, not from the service's engine, which belongs to the server's thread
      // by now.
      const TCoreStep core = CoreStep(file, c);
      const THttpAnswer a = Request(server.Port(), "POST", "/api/random" + std::to_string(b) + "/step", StepBody(c, certainty));
      SCOPED_TRACE("base " + std::to_string(b) + ", run " + std::to_string(run) + ": " + StepBody(c, certainty));
      if (core.refused) {
        EXPECT_EQ(a.status, 400) << a.body;
        ++refused;
        continue;
      }
      ASSERT_EQ(a.status, 200) << a.body;
      const json step = json::parse(a.body);
      // Writing the parsed answer out again must give the same bytes, so the server's JSON has to
      // be compact, with its keys in the library's sorted order.
      EXPECT_EQ(a.body, step.dump());
      EXPECT_EQ(step["finished"].get<bool>(), core.finished);
      // A null question counts as -1, the value the core's step must then hold.
      EXPECT_EQ(step["question"].is_null() ? -1 : step["question"]["number"].get<int>(), core.question);
      ASSERT_EQ(step["results"].size(), core.names.size());
      for (std::size_t k = 0; k < core.names.size(); ++k) {
        EXPECT_EQ(step["results"][k]["name"].get<std::string>(), core.names[k]);
        // Compared without a tolerance: a float widened to double and written in full comes back
        // as the same float.
        EXPECT_EQ(static_cast<float>(step["results"][k]["p"].get<double>()), core.probabilities[k]);
      }
      ++compared;
    }
    ::unlink(file.c_str());
  }
  // There are 12 * 15 = 180 runs, so more than 120 comparisons leave room for at most 59 refusals.
  // The next check makes sure the refusal branch was taken at least once.
  EXPECT_GT(compared, 120) << "refused " << refused;
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace okb::web::test
