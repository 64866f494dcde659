// The endpoints over the consultation core, without the network: a step
// equals `okb consult --case` of the same answers, the explanations, chart,
// protocol and case answer for the consultation sent, and the routes refuse
// what they do not serve.
#include "WebService.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "WebTestSupport.h"

namespace okb::web::test {
namespace {

using nlohmann::json;

// Calls TWebService::Handle directly with a method, target and body, so routing and replies are
// tested without a socket. The fixture loads three example bases, and Post sends a request, checks
// its status and parses the reply. Each consultation request carries its whole list of answers, so
// one test can ask several endpoints about the same consultation and compare the replies. Steps
// are judged against CoreStep, which opens the base afresh and replays the same case, with
// ExpectSameStep comparing the two. Tests outside the fixture build services of their own, one of
// them with a password-protected base.
class WebServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ServiceOf gives null as soon as one base fails to open. The fatal assertion below then keeps
    // the test body from running, so Post can use service_ unchecked.
    service_ = ServiceOf({Example("car.okb"), Example("houseplant.okb"), Example("computer.okb")});
    ASSERT_NE(service_, nullptr);
  }
  json Post(const std::string& target, const std::string& body, int status = 200) {
    const TWebResponse r = service_->Handle("POST", target, body);
    EXPECT_EQ(r.status, status) << target << " " << body << " -> " << r.body;
    // With exceptions off, a body that is not JSON parses to a discarded value instead of
    // throwing. Under a JSON content type, the comparison below then fails and names the target.
    json parsed = json::parse(r.body, nullptr, false);
    // Each JSON answer is as the library writes it, whichever way it was
    // made: keys in order, strings escaped alike, numbers in their shortest form.
    if (r.contentType.find("json") != std::string::npos) {
      EXPECT_EQ(r.body, parsed.dump()) << target;
    }
    return parsed;
  }
  std::unique_ptr<TWebService> service_;
};

// Compares in list order, so a different ranking fails as well as a different value. The fatal
// assertions leave only this helper; the calling test goes on to its next check, and the trace
// tells which case failed.
void ExpectSameStep(const json& step, const TCoreStep& core, const std::string& what) {
  SCOPED_TRACE(what);
  // A refused replay leaves the other fields of TCoreStep at their defaults, which would say
  // nothing about the expected answer.
  ASSERT_FALSE(core.refused);
  EXPECT_EQ(step["finished"].get<bool>(), core.finished);
  // A null question is mapped to -1, the value TCoreStep keeps when the session asks nothing.
  EXPECT_EQ(step["question"].is_null() ? -1 : step["question"]["number"].get<int>(), core.question);
  // The sizes must agree before the loop indexes both lists with the same k.
  ASSERT_EQ(step["results"].size(), core.names.size());
  for (std::size_t k = 0; k < core.names.size(); ++k) {
    const json& r = step["results"][k];
    EXPECT_EQ(r["name"].get<std::string>(), core.names[k]);
    // Bit for bit: the JSON number reads back as the engine's float.
    EXPECT_EQ(static_cast<float>(r["p"].get<double>()), core.probabilities[k]) << core.names[k];
    // The core marks "no mark" with a space, while the JSON has an empty string for it; any other
    // mark is a one-character string.
    EXPECT_EQ(r["mark"].get<std::string>(), core.marks[k] == ' ' ? "" : std::string(1, core.marks[k]));
  }
}

TEST_F(WebServiceTest, EveryExampleCaseStepsAsTheCaseReplayOfOkbConsult) {
  for (const std::string name : {"car", "houseplant", "computer"}) {
    TCaseFile file;
    TCaseFileResult fault = ReadCaseFile(Example(name + "-cases.csv"), file);
    ASSERT_TRUE(fault.Ok()) << fault.Text();
    // Without a case the loop below would pass having compared nothing.
    ASSERT_FALSE(file.cases.empty());
    for (const TCase& c : file.cases) {
      // Every prefix, as a page sends them one answer after another.
      for (std::size_t n = 0; n <= c.answers.size(); n += 3) {
        TCase prefix = c;
        // Keeps the first n answers. With a step of three, a case of 7 answers is tried at 0, 3
        // and 6 answers.
        prefix.answers.resize(n);
        // StepBody sends no outcome, so the copy given to the core must not carry the full case's
        // outcome either.
        prefix.outcome.clear();
        // The flag sends "cf" for the whole body, so the example cases have to be answered by that
        // one method throughout.
        const json step = Post("/api/" + name + "/step", StepBody(prefix, true));
        ExpectSameStep(step, CoreStep(Example(name + ".okb"), prefix), name + ": " + c.name + " / " + std::to_string(n));
        // The answers come back in the order sent, with their text as written in the case; the
        // count is checked first because the loop indexes by it.
        ASSERT_EQ(step["answered"].size(), n);
        for (std::size_t k = 0; k < n; ++k) {
          EXPECT_EQ(step["answered"][k]["number"].get<int>(), prefix.answers[k].evidence);
          EXPECT_EQ(step["answered"][k]["answer"].get<std::string>(), prefix.answers[k].text);
        }
      }
    }
  }
}

TEST_F(WebServiceTest, AnAnswerWithADecimalCommaReadsAsTheAnswerFieldReadsIt) {
  // Each answer is a pair of evidence number and text. This body differs from the next in the
  // decimal comma and in the blank before the 1.
  const json comma = Post("/api/car/step", R"({"method":"p","answers":[[0,"0,75"],[2," 1"]]})");
  const json point = Post("/api/car/step", R"({"method":"p","answers":[[0,"0.75"],[2,"1"]]})");
  // Whole result lists are compared, so a comma that cut 0,75 short to 0 would show as different
  // probabilities.
  EXPECT_EQ(comma["results"], point["results"]);
  EXPECT_EQ(comma["answered"][0]["answer"], "0,75") << "given back as typed";
}

TEST_F(WebServiceTest, TheOrderOfTheAnswersIsKeptAndOffEvidencesAreNotAsked) {
  // Evidence 5 is sent before 0, so a reply sorted by number would fail. The body also names no
  // method, which is accepted.
  const json step = Post("/api/car/step", R"({"answers":[[5,"3"],[0,"-2"]],"off":[2,15]})");
  EXPECT_EQ(step["answered"][0]["number"], 5);
  EXPECT_EQ(step["answered"][1]["number"], 0);
  // A question must be left to ask, otherwise there is no number to hold against the switched-off
  // 2 and 15.
  ASSERT_FALSE(step["question"].is_null());
  EXPECT_NE(step["question"]["number"], 2);
  EXPECT_NE(step["question"]["number"], 15);
}

TEST_F(WebServiceTest, ExplanationsChartProtocolAndCaseAnswerForTheConsultationSent) {
  const std::string body = R"({"method":"cf","answers":[[0,"5"],[2,"4"]]})";
  const json why = Post("/api/car/why", body);
  EXPECT_EQ(why["title"], "Почему этот вопрос?");
  EXPECT_FALSE(why["cells"].empty());

  const json step = Post("/api/car/step", body);
  // The first result's name ties the replies together: the explanations for outcome 0 and the
  // first chart series must be about this same hypothesis.
  const std::string top = step["results"][0]["name"];
  const json how = Post("/api/car/how", R"({"answers":[[0,"5"],[2,"4"]],"outcome":0})");
  EXPECT_NE(how["intro"][0].get<std::string>().find(top), std::string::npos) << how.dump();
  EXPECT_EQ(how["cells"].size(), 3u) << "the prior and one row per answer";
  const json whatif = Post("/api/car/whatif", R"({"answers":[[0,"5"],[2,"4"]],"outcome":0})");
  EXPECT_NE(whatif.dump().find(top), std::string::npos) << whatif.dump();
  // An outcome outside the base and, below, a missing outcome are both answered with 400; no
  // default is taken.
  Post("/api/car/how", R"({"answers":[[0,"5"]],"outcome":99})", 400);
  Post("/api/car/how", R"({"answers":[[0,"5"]]})", 400);

  const json chart = Post("/api/car/chart", body);
  ASSERT_EQ(chart["steps"].size(), 2u);
  ASSERT_FALSE(chart["series"].empty());
  EXPECT_EQ(chart["series"][0]["name"], top);
  // Two answers give two steps but three values: the starting one and one after each answer. Index
  // 2 is therefore the final value, which must equal the probability in the step reply.
  EXPECT_EQ(chart["series"][0]["values"].size(), 3u);
  EXPECT_EQ(chart["series"][0]["values"][2], step["results"][0]["p"]);

  // Handle is called directly because Post would parse the reply as JSON, and the protocol is
  // plain text.
  const TWebResponse protocol = service_->Handle("POST", "/api/car/protocol", body);
  EXPECT_EQ(protocol.contentType, "text/plain; charset=windows-1251");
  // The literals in this source are UTF-8, so the windows-1251 body has to be converted before
  // searching it.
  const std::string text = Cp1251ToUtf8(protocol.body);
  EXPECT_NE(text.find("Протокол консультации"), std::string::npos);
  EXPECT_NE(text.find("КУ (4)"), std::string::npos) << text;

  const TWebResponse csv = service_->Handle("POST", "/api/car/case", body);
  EXPECT_EQ(csv.contentType, "text/csv; charset=utf-8");
  // The case records the name and digest of its base, which lets an upload tell whether it belongs
  // to the base it is sent to.
  EXPECT_NE(csv.body.find("# base: car.okb sha256:" + FileDigest(Example("car.okb"))), std::string::npos) << csv.body;
  // The case file goes back in as the same consultation.
  const json back = Post("/api/car/upload", csv.body);
  // The objects are compared by content, not key order. "off" is present as an empty list although
  // the request left it out.
  EXPECT_EQ(back, json::parse(R"({"method":"cf","answers":[[0,"5"],[2,"4"]],"off":[]})"));
}

TEST_F(WebServiceTest, AnExampleCaseFileUploadsAsItsFirstCaseOrTheRowAsked) {
  std::string bytes;
  TCaseFile file;
  TCaseFileResult fault = ReadCaseFile(Example("car-cases.csv"), file);
  ASSERT_TRUE(fault.Ok());
  {
    // Binary mode keeps the line ends as they are on disk, so the upload is the file byte for
    // byte.
    std::ifstream in(Example("car-cases.csv"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const json first = Post("/api/car/upload", bytes);
  ASSERT_EQ(first["answers"].size(), file.cases[0].answers.size());
  // The upload's reply is posted unchanged: it already has the shape of a step request.
  const json step = Post("/api/car/step", first.dump());
  ExpectSameStep(step, CoreStep(Example("car.okb"), file.cases[0]), "first case");

  const TCase& second = file.cases[1];
  // The row comes from the parsed case and counts rows of the file, not cases, so the second case
  // is not simply row 2.
  const json chosen = Post("/api/car/upload?row=" + std::to_string(second.row), bytes);
  ExpectSameStep(Post("/api/car/step", chosen.dump()), CoreStep(Example("car.okb"), second), "second case");
  // Row 1 is not the row of a case here. Such a request is refused and does not fall back to the
  // first case.
  Post("/api/car/upload?row=1", bytes, 400);
  // A case of another base is refused by its digest.
  Post("/api/houseplant/upload", Post("/api/car/case", R"({"answers":[[0,"5"]]})", 200).dump(), 400);
}

TEST_F(WebServiceTest, RoutesServeThePageItsAssetsAndTheApiOnly) {
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* contentType;
  };
  // An unknown path gives 404, while a known path with the wrong method gives 405: GET
  // /api/car/step is 405, POST /api/car/nosuch is 404. Encoded slashes and dots, a doubled or
  // trailing slash and a missing leading slash must not be tidied into a served path.
  const Case cases[] = {
      {"GET", "/", 200, "text/html; charset=utf-8"},
      {"GET", "/car", 200, "text/html; charset=utf-8"},
      {"HEAD", "/houseplant", 200, "text/html; charset=utf-8"},
      {"GET", "/assets/app.js", 200, "text/javascript; charset=utf-8"},
      {"GET", "/assets/style.css", 200, "text/css; charset=utf-8"},
      {"GET", "/api/bases", 200, "application/json; charset=utf-8"},
      {"GET", "/api/car", 200, "application/json; charset=utf-8"},
      {"GET", "/nosuch", 404, "application/json; charset=utf-8"},
      {"GET", "/api/nosuch", 404, "application/json; charset=utf-8"},
      {"POST", "/api/nosuch/step", 404, "application/json; charset=utf-8"},
      {"POST", "/api/car/nosuch", 404, "application/json; charset=utf-8"},
      {"GET", "/api/car/step", 405, "application/json; charset=utf-8"},
      {"POST", "/car", 405, "application/json; charset=utf-8"},
      {"DELETE", "/api/car", 405, "application/json; charset=utf-8"},
      {"GET", "/assets/../WebService.cpp", 404, "application/json; charset=utf-8"},
      {"GET", "/assets/%2e%2e%2fWebService.cpp", 404, "application/json; charset=utf-8"},
      {"POST", "/api/car%2fstep", 404, "application/json; charset=utf-8"},
      {"POST", "/api/car/step/", 404, "application/json; charset=utf-8"},
      {"GET", "//car", 404, "application/json; charset=utf-8"},
      {"GET", "car", 404, "application/json; charset=utf-8"},
      {"GET", "/..", 404, "application/json; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    const TWebResponse r = service_->Handle(c.method, c.target, R"({"answers":[]})");
    EXPECT_EQ(r.status, c.status);
    // The content type is checked for refusals too: they are JSON even where the path looks like a
    // page or an asset.
    EXPECT_EQ(r.contentType, c.contentType);
  }
}

TEST(WebPage, ThePageRunsNoInlineScriptAndTheBaseListNamesEveryBase) {
  const auto service = ServiceOf({Example("car.okb"), Example("computer.okb")});
  const TWebResponse page = service->Handle("GET", "/car", "");
  std::size_t at = 0;
  int scripts = 0;
  // A closing tag has a slash after its bracket, so it does not match this search, and going on
  // from close finds the next opening tag.
  while ((at = page.body.find("<script", at)) != std::string::npos) {
    const std::size_t close = page.body.find('>', at);
    EXPECT_NE(page.body.substr(at, close - at).find(" src=\"/assets/"), std::string::npos);
    EXPECT_EQ(page.body.compare(close + 1, 9, "</script>"), 0) << "a script element holds nothing inline";
    ++scripts;
    at = close;
  }
  // The count also proves that the loop ran; a page without scripts would otherwise pass its
  // checks.
  EXPECT_EQ(scripts, 1);
  // The search covers the whole page, so visible text with a lowercase word starting in "on" after
  // a space fails here as well.
  EXPECT_EQ(page.body.find(" on"), std::string::npos) << "no inline event handler attributes";
  // Stays false when the header is absent, so a dropped policy fails like a loosened one.
  bool csp = false;
  for (const auto& [name, value] : CommonHeaders()) {
    if (name == "Content-Security-Policy") {
      csp = value.find("script-src 'self'") != std::string::npos && value.find("unsafe-inline") == std::string::npos;
    }
  }
  EXPECT_TRUE(csp);
  const json bases = json::parse(service->Handle("GET", "/api/bases", "").body);
  ASSERT_EQ(bases.size(), 2u);
  EXPECT_EQ(bases[0]["name"], "car");
  EXPECT_EQ(bases[1]["name"], "computer");
  EXPECT_EQ(bases[0]["choices"]["cf"]["yes"], "5");
}

TEST(WebNames, ABaseIsServedByItsFileNameWhenAPathCanCarryIt) {
  struct Case {
    const char* file;
    const char* name;
  };
  // The directory and a final ".okb" are removed, and a name unfit for a path gives an empty
  // string. "...okb" would leave ".." and "/x/..okb" would leave ".", both path steps, so they
  // give nothing. ".okb" alone stays whole, since removing the ending would leave no name.
  const Case cases[] = {
      {"examples/car.okb", "car"},     {"/x/car-protected.okb", "car-protected"}, {"base.txt", "base.txt"},
      {"a b.okb", ""},                 {"/x/база.okb", ""},                       {"...okb", ""},
      {"/x/..okb", ""},                {".okb", ".okb"},                           {"v1.2_x.okb", "v1.2_x"},
  };
  for (const Case& c : cases) EXPECT_EQ(ServedName(c.file), c.name) << c.file;
}

TEST(WebProtected, AProtectedBaseIsOpenedOnceAndItsPasswordNeverReachesAClient) {
  TWebService service;
  const std::string file = Example("car-protected.okb");
  auto base = std::make_unique<TWebBase>(ServedName(file), file, FileDigest(file));
  // ServiceOf cannot make this base, as it accepts only files that open without a password. Here
  // Open must first report the need, then the password is given, and only the opened base is moved
  // into the service.
  ASSERT_TRUE(base->Session().Open(file).NeedsPassword());
  ASSERT_TRUE(base->Session().OpenWithPassword("ostrel-read").Ok());
  ASSERT_TRUE(service.Add(std::move(base)));
  const auto plain = ServiceOf({Example("car.okb")});
  const std::string body = R"({"answers":[[0,"5"],[2,"-1"]],"outcome":0})";
  const std::string steps = R"({"answers":[[0,"5"],[2,"-1"]]})";
  for (const std::string target : {"/api/bases", "/api/car-protected"}) {
    EXPECT_EQ(service.Handle("GET", target, "").body.find("ostrel"), std::string::npos) << target;
  }
  for (const std::string action : {"step", "why", "how", "whatif", "chart", "protocol", "case"}) {
    const TWebResponse r = service.Handle("POST", "/api/car-protected/" + action,
                                          action == "how" || action == "whatif" ? body : steps);
    // The status matters to the next check: a refusal would lack the password too and prove
    // nothing.
    EXPECT_EQ(r.status, 200) << action << r.body;
    EXPECT_EQ(r.body.find("ostrel-read"), std::string::npos) << action;
  }
  // The same base as the plain one, step for step.
  const json a = json::parse(service.Handle("POST", "/api/car-protected/step", steps).body);
  const json b = json::parse(plain->Handle("POST", "/api/car/step", steps).body);
  // The bases are served under different names, so equality also means that the step reply does
  // not depend on the name.
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace okb::web::test
