// The editor's document without a window: every load and save path, with
// the user's answers scripted and every notice and question recorded.
#include "KnowledgeBaseDocument.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "Ostrel.h"
#include "OstrelKNBFile.h"
#include "ProtectedBase.h"
#include "ResultCodes.h"
#include "ResultMatchers.h"
#include "TemporaryFolder.h"

namespace {

using okb::TDocumentNotice;
using okb::TDocumentQuestion;
using okb::TPromptResult;

const std::string kSample = "Sample base\r\n\r\nFirst question\r\nSecond question\r\n\r\n"
                            "H1,0.3,0,0.9,0.2,1,0.7,0.4\r\nH2,0.5,1,0.4,0.3\r\n";
const std::string kReadNeedsEdit = "Вы должны задать пароль на редактирование,\nт.к. задан пароль на чтение.";

// What the window would show and answer.
struct TScript {
  // Answers are taken from the front, one for each prompt. The two marks stand for results that
  // give no password at all.
  std::deque<std::string> passwords;  // "\x01": cancelled, "\x02": not representable
  std::deque<bool> answers;
  // An empty queue plays the user who cancels the save dialog; unlike passwords and answers,
  // running out is no failure here.
  std::deque<std::string> saveNames;
  std::vector<std::string> prompts;  // one entry per password prompt
  std::vector<TDocumentNotice> notices;
  std::vector<TDocumentQuestion> questions;
  // Holds the order between kinds of calls, which the separate vectors above cannot show. Password
  // prompts and save dialogs are not entered here.
  std::vector<std::string> events;  // "text", "notice", "question", in order
  int saveDialogs = 0;
  std::string shown;
  bool shownAsUtf8 = false;
  bool shownModified = false;
  int busy = 0;  // nesting; 0 outside long work

  // The callbacks keep a pointer to this script, so it must stay in place and outlive the document
  // that holds them. Tests declare the script before the document, or use the fixture's.
  okb::TDocumentDialogs Dialogs() {
    okb::TDocumentDialogs d;
    d.editPassword = [this](std::string& password) {
      prompts.push_back("edit");
      EXPECT_FALSE(passwords.empty()) << "unexpected password prompt";
      // EXPECT does not stop the test, and front() on an empty deque is undefined. Answering
      // Cancelled also ends the document's repeated asking.
      if (passwords.empty()) return TPromptResult::Cancelled;
      const std::string answer = passwords.front();
      passwords.pop_front();
      if (answer == "\x01") return TPromptResult::Cancelled;
      if (answer == "\x02") return TPromptResult::NotRepresentable;
      password = answer;
      return TPromptResult::Given;
    };
    d.tell = [this](const TDocumentNotice& notice) {
      // Checked at the moment of the call, as the nesting may be back at 0 by the time the test
      // looks.
      EXPECT_EQ(busy, 0) << "no notice under the wait cursor";
      notices.push_back(notice);
      events.push_back("notice");
    };
    d.ask = [this](const TDocumentQuestion& question) {
      EXPECT_EQ(busy, 0) << "no question under the wait cursor";
      questions.push_back(question);
      events.push_back("question");
      EXPECT_FALSE(answers.empty()) << "unexpected question";
      // An unexpected question is marked as a failure and then answered No, so that the test can
      // go on to its end.
      if (answers.empty()) return false;
      const bool answer = answers.front();
      answers.pop_front();
      return answer;
    };
    d.saveFileName = [this] {
      ++saveDialogs;
      // An empty name is what the document takes as a cancelled dialog. The dialog is counted even
      // then.
      if (saveNames.empty()) return std::string();
      std::string name = saveNames.front();
      saveNames.pop_front();
      return name;
    };
    d.showText = [this](std::string_view bytes, bool readAsUtf8, bool modified) {
      // The view is copied because the test reads the bytes after the call has returned.
      shown.assign(bytes);
      shownAsUtf8 = readAsUtf8;
      shownModified = modified;
      events.push_back("text");
    };
    // Counts up and down rather than keeping a flag, so that nested work is followed and an
    // unmatched call shows as a value other than 0.
    d.busy = [this](bool on) { busy += on ? 1 : -1; };
    // Most tests never discard a text, so being asked about it is a failure. The discard test puts
    // its own saveFirst and save in place of these two.
    d.saveFirst = [](const std::string&) {
      ADD_FAILURE() << "unexpected question before the text goes";
      return okb::TSaveFirst::Cancel;
    };
    d.save = [] { return false; };
    return d;
  }
};

// A save input as the window gathers it from a text whose lines end in '\n'.
void Fill(okb::TSaveInput& input, const std::string& text, const char* edit = "", const char* read = "") {
  // Expects a fresh input, because the bytes are appended to what is there. For example "a\nb"
  // becomes "a\r\nb\r\n", and "a\n" becomes "a\r\n" with no extra line.
  input.empty = text.empty();
  // Goes through unsigned char so that a byte from 0x80 up does not become a negative code where
  // char is signed.
  input.firstCharacter = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
  for (char c : text) {
    if (c == '\n') {
      input.bytes += "\r\n";
    } else {
      input.bytes += c;
    }
  }
  // Every line ends in CR LF; a final line break makes no extra line.
  if (!text.empty() && text.back() != '\n') input.bytes += "\r\n";
  // An empty password counts as not typed. Tests of characters that cannot be written clear the
  // representable marks after this call.
  input.editPassword.typed = *edit != '\0';
  input.editPassword.bytes.Assign(edit);
  input.readPassword.typed = *read != '\0';
  input.readPassword.bytes.Assign(read);
}

class KnowledgeBaseDocumentTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so no test works without its folder.
  void SetUp() override { ASSERT_TRUE(folder_.Made()); }

  std::string WriteProtected(const std::string& name, const std::string& text, const char* edit,
                             const char* read) {
    // A null read password makes a base with an edit password only.
    const std::string path = folder_.Path(name);
    EXPECT_TRUE(okb::test::WriteProtected(path, text, edit, read));
    return path;
  }
  // The text of a protected base opened for editing with edit.
  static std::string OpenProtected(const std::string& path, const char* edit) {
    return okb::test::OpenForEditing(path, edit);
  }
  // Loads a protected base with its edit password, so that the document
  // holds a base that came protected.
  void LoadProtected(okb::TKnowledgeBaseDocument& document, const std::string& path, const char* edit) {
    // Queues the password before loading, as the document asks during Load. Notices are cleared
    // for the test's own counts, but the prompt and the events of this load stay recorded.
    script_.passwords.push_back(edit);
    ASSERT_TRUE(document.Load(path));
    ASSERT_TRUE(document.Protected());
    script_.notices.clear();
  }

  okb::test::TTemporaryFolder folder_;
  TScript script_;
};

TEST_F(KnowledgeBaseDocumentTest, PlainBaseLoadsWithoutPromptAndSavesTheSameBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string saved;
  } cases[] = {
      {"trailing break", kSample, kSample},
      {"no final break", "a\r\n\r\nq\r\n\r\nH,0.5,0,0.9,0.1", "a\r\n\r\nq\r\n\r\nH,0.5,0,0.9,0.1\r\n"},
      {"text up to the first zero byte", std::string("a\r\n\0b", 5), "a\r\n"},
  };
  // The second case gains a final line break, since a saved line ends in CR LF whether or not the
  // file had one. The third is built with its length, or the literal would end at its zero byte;
  // the part from that byte on is not saved.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hides the fixture's script, so that each case starts with empty records.
    TScript script;
    okb::TKnowledgeBaseDocument document(script.Dialogs());
    const std::string source = folder_.Write("source.okb", c.bytes);
    ASSERT_TRUE(document.Load(source));
    EXPECT_TRUE(script.prompts.empty());
    EXPECT_TRUE(script.notices.empty());
    EXPECT_FALSE(script.shownAsUtf8);
    EXPECT_FALSE(script.shownModified);
    EXPECT_FALSE(document.Modified());
    EXPECT_FALSE(document.Protected());
    EXPECT_EQ(document.FileName(), source);
    EXPECT_EQ(script.busy, 0);
    // The window shows the bytes and gives them back as it holds them.
    std::string text;
    for (char ch : script.shown) {
      if (ch != '\r') text += ch;
    }
    // The final break is dropped as the window holds no extra empty line for it, and Fill adds it
    // again. The first case would pass without this step, while an empty text would not be touched
    // by it.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    okb::TSaveInput input;
    Fill(input, text);
    const std::string target = folder_.Path("target.okb");
    script.saveNames.push_back(target);
    okb::TDocumentPlace place;
    // The second argument false is the save that asks for a name even though a file is loaded. The
    // name given there becomes the document's file.
    EXPECT_TRUE(document.Save(input, false, place));
    EXPECT_EQ(okb::test::TTemporaryFolder::Read(target), c.saved);
    EXPECT_EQ(document.FileName(), target);
    EXPECT_EQ(script.saveDialogs, 1);
    EXPECT_TRUE(script.notices.empty());
  }
}

TEST_F(KnowledgeBaseDocumentTest, LoneLineEndsAreToldAfterTheTextAndLeaveItModified) {
  // Covers LF alone, CR alone, and a single lone LF among proper ends: in the last text only the
  // line "q" ends wrongly, which is enough for the warning.
  for (const std::string bytes : {"a\n\nq\n\nH,0.5,0,0.9,0.1\n", "a\r\rq\r\rH,0.5,0,0.9,0.1\r",
                                  "a\r\n\r\nq\n\r\nH,0.5,0,0.9,0.1\r\n"}) {
    SCOPED_TRACE(bytes);
    TScript script;
    okb::TKnowledgeBaseDocument document(script.Dialogs());
    ASSERT_TRUE(document.Load(folder_.Write("lone.okb", bytes)));
    ASSERT_EQ(script.notices.size(), 1u);
    EXPECT_EQ(script.notices[0].kind, TDocumentNotice::Kind::Warning);
    EXPECT_NE(script.notices[0].text.find("CR LF"), std::string::npos);
    EXPECT_EQ(script.events, (std::vector<std::string>{"text", "notice"}));
    // The text counts as changed right after loading, because saving it would write CR LF and so
    // other bytes than the file has.
    EXPECT_TRUE(script.shownModified);
    EXPECT_TRUE(document.Modified());
  }
}

TEST_F(KnowledgeBaseDocumentTest, Utf8TextIsReadSoOnlyWhenTheUserAgrees) {
  const std::string utf8 = "База\r\n\r\nВопрос\r\n\r\nИсход,0.5,0,0.9,0.1\r\n";
  for (const bool agree : {true, false}) {
    SCOPED_TRACE(agree);
    TScript script;
    script.answers.push_back(agree);
    okb::TKnowledgeBaseDocument document(script.Dialogs());
    ASSERT_TRUE(document.Load(folder_.Write("utf8.okb", utf8)));
    ASSERT_EQ(script.questions.size(), 1u);
    EXPECT_EQ(script.questions[0].kind, TDocumentQuestion::Kind::ReadAsUtf8);
    EXPECT_NE(script.questions[0].text.find("UTF-8"), std::string::npos);
    EXPECT_EQ(script.shownAsUtf8, agree);
    // The document hands over the same bytes for both answers; only the flag tells the window how
    // to read them.
    EXPECT_EQ(script.shown, utf8);
    // Read as UTF-8 it is no longer what the file holds.
    EXPECT_EQ(document.Modified(), agree);
  }
}

TEST_F(KnowledgeBaseDocumentTest, ProtectedBaseAsksForTheEditPasswordUntilRight) {
  const std::string path = WriteProtected("protected.okb", kSample, "right", "reader");
  // One prompt for each: the wrong password and the one that cannot be represented bring a notice
  // and another prompt, and the third opens the base. That makes three prompts and two notices.
  script_.passwords = {"wrong", "\x02", "right"};
  okb::TKnowledgeBaseDocument document(script_.Dialogs());
  ASSERT_TRUE(document.Load(path));
  EXPECT_EQ(script_.prompts.size(), 3u);
  ASSERT_EQ(script_.notices.size(), 2u);
  EXPECT_EQ(script_.notices[0].text, "Неверный пароль");
  EXPECT_EQ(script_.notices[0].kind, TDocumentNotice::Kind::Error);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // text begins with these words. The same prefix check is used throughout these tests.
  EXPECT_EQ(script_.notices[1].text.rfind("Пароль содержит символ, который нельзя записать", 0), 0u)
      << script_.notices[1].text;
  EXPECT_EQ(script_.shown, kSample);
  EXPECT_TRUE(document.Protected());
  EXPECT_FALSE(document.Modified());
}

TEST_F(KnowledgeBaseDocumentTest, CancelledPasswordLeavesTheDocumentAsItWas) {
  const std::string path = WriteProtected("protected.okb", kSample, "right", nullptr);
  script_.passwords = {"\x01"};
  okb::TKnowledgeBaseDocument document(script_.Dialogs());
  // Set beforehand so that a cancelled load that cleared the mark would be noticed.
  document.SetModified(true);
  EXPECT_FALSE(document.Load(path));
  EXPECT_TRUE(script_.notices.empty()) << "Cancel shows no message";
  EXPECT_TRUE(script_.events.empty());
  EXPECT_TRUE(document.Modified());
  EXPECT_FALSE(document.Protected());
  // The next dialog proposes the file the user chose.
  EXPECT_EQ(document.FileName(), path);
}

TEST_F(KnowledgeBaseDocumentTest, LoadFailuresAreToldWithTheirReason) {
  // Makes a good protected base, flips one bit near its end and writes it back under the same
  // name.
  std::string damaged = okb::test::TTemporaryFolder::Read(WriteProtected("damaged.okb", kSample, "e", nullptr));
  damaged[damaged.size() - 6] = static_cast<char>(damaged[damaged.size() - 6] ^ 0x10);
  folder_.Write("damaged.okb", damaged);
  folder_.Write("empty.okb", "");
  folder_.Write("linefeed.okb", "\nabc");
  ASSERT_EQ(::mkdir(folder_.Path("folder.okb").c_str(), 0700), 0);
  const std::string head = "Ошибка при открытии файла базы знаний:\n";
  struct Case {
    std::string path;
    std::string message;
    int prompts;
  } cases[] = {
      {folder_.Path("empty.okb"), head + "файл имеет неправильный формат", 0},
      {folder_.Path("linefeed.okb"), head + "файл имеет неправильный формат", 0},
      {folder_.Path("damaged.okb"), head + "файл повреждён или имеет неправильный формат", 0},
      {folder_.Path("missing.okb"), head + "файл не найден", 0},
      {folder_.Path("folder.okb"), head + "это папка, а не файл", 0},
      {"/dev/zero", head + "это устройство, а не обычный файл", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TScript script;
    // A password stands ready, so a prompt that should not come shows up in the count below and
    // not as an exhausted queue.
    script.passwords.push_back("e");
    okb::TKnowledgeBaseDocument document(script.Dialogs());
    EXPECT_FALSE(document.Load(c.path));
    ASSERT_EQ(script.notices.size(), 1u);
    EXPECT_EQ(script.notices[0].text, c.message);
    EXPECT_EQ(script.notices[0].kind, TDocumentNotice::Kind::Error);
    EXPECT_EQ(static_cast<int>(script.prompts.size()), c.prompts);
    EXPECT_TRUE(script.shown.empty());
    EXPECT_EQ(script.busy, 0);
  }
}

TEST_F(KnowledgeBaseDocumentTest, SaveWritesPlainOrProtectedByThePasswords) {
  okb::TKnowledgeBaseDocument document(script_.Dialogs());
  const std::string text = "Base\n\nQ\n\nH,0.5,0,0.9,0.1\n";
  const std::string bytes = "Base\r\n\r\nQ\r\n\r\nH,0.5,0,0.9,0.1\r\n";
  okb::TDocumentPlace place;
  struct Case {
    const char* name;
    const char* edit;
    const char* read;
    std::int32_t consultation;  // the engine's result without a read password
  } cases[] = {
      {"plain.okb", "", "", okb::kOk},
      {"edit.okb", "edit", "", okb::kOk},
      {"both.okb", "edit", "read", okb::kReadPasswordNeeded},
  };
  // The order of the cases matters: one document goes from plain to protected. A plain save after
  // a protected one would bring the question about dropping the protection, for which no answer is
  // queued.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    okb::TSaveInput input;
    Fill(input, text, c.edit, c.read);
    script_.saveNames.push_back(folder_.Path(c.name));
    // Marked as changed before each save, so the check below shows that a successful save clears
    // the mark.
    document.SetModified(true);
    // Each save after the protected one drops nothing: the next has passwords too.
    ASSERT_TRUE(document.Save(input, false, place));
    EXPECT_FALSE(document.Modified());
    EXPECT_EQ(document.Protected(), *c.edit != '\0');
    const std::string written = okb::test::TTemporaryFolder::Read(folder_.Path(c.name));
    // A plain base is compared byte for byte with the file; a protected one has to be opened with
    // its edit password first.
    if (*c.edit == '\0') {
      EXPECT_EQ(written, bytes);
    } else {
      EXPECT_EQ(OpenProtected(folder_.Path(c.name), c.edit), bytes);
    }
    TOstrel engine;
    // Loads without a password, as a consultation does. An edit password alone does not stop it;
    // only the base that also has a read password asks for one.
    EXPECT_THAT(engine.Load(folder_.Path(c.name).c_str(), nullptr).code,
                okb::test::IsResult(c.consultation));
  }
  EXPECT_TRUE(script_.notices.empty());
  EXPECT_TRUE(script_.questions.empty());
}

TEST_F(KnowledgeBaseDocumentTest, RefusedSavesAskNoNameAndWriteNothing) {
  // Tells which part of the input holds a character that cannot be written. The loop sets it after
  // Fill, which treats everything as representable.
  enum class Fault { None, Text, EditPassword, ReadPassword };
  struct Case {
    const char* name;
    std::string text;
    const char* edit;
    const char* read;
    Fault fault;
    std::string message;  // a prefix of it
    std::int32_t line;    // where the caret goes; 0 nowhere
    std::int32_t column;
  };
  std::vector<Case> cases = {
      {"read password without edit password", "abc", "", "r", Fault::None, kReadNeedsEdit, 0, 0},
      {"empty text", "", "", "", Fault::None, "Текст базы знаний пуст.\nПустой файл нельзя загрузить", 0, 0},
      {"character outside Windows-1251", "first\nabc", "", "", Fault::Text,
       "Текст содержит символ, который нельзя записать в кодировке Windows-1251\n(2 строка, 3 столбец)", 2, 3},
      {"edit password outside Windows-1251", "abc", "x", "", Fault::EditPassword,
       "Пароль на редактирование содержит символ", 0, 0},
      {"read password outside Windows-1251", "abc", "e", "x", Fault::ReadPassword, "Пароль на чтение содержит символ",
       0, 0},
  };
  for (const char first : {'\t', '\x01', '\x1f'}) {
    cases.push_back({"control character first", std::string(1, first) + "Sample\n", "", "", Fault::None,
                     "Текст начинается с управляющего символа (код " + std::to_string(int{first}) + ")", 1, 1});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    okb::TSaveInput input;
    Fill(input, c.text, c.edit, c.read);
    if (c.fault == Fault::Text) {
      // Imitates a text that could not be converted: there are no bytes, only the place of the
      // character.
      input.representable = false;
      input.bytes.clear();
      input.badLine = 2;
      input.badColumn = 3;
    }
    if (c.fault == Fault::EditPassword) input.editPassword.representable = false;
    if (c.fault == Fault::ReadPassword) input.readPassword.representable = false;
    TScript script;
    // A name is ready, so a save that went on by mistake would write this file and fail the check
    // for an empty folder at the end.
    script.saveNames.push_back(folder_.Path("never.okb"));
    okb::TKnowledgeBaseDocument document(script.Dialogs());
    document.SetModified(true);
    okb::TDocumentPlace place;
    EXPECT_FALSE(document.Save(input, false, place));
    EXPECT_EQ(script.saveDialogs, 0) << "refused before the save dialog";
    ASSERT_EQ(script.notices.size(), 1u);
    EXPECT_EQ(script.notices[0].kind, TDocumentNotice::Kind::Error);
    EXPECT_EQ(script.notices[0].text.rfind(c.message, 0), 0u) << script.notices[0].text;
    EXPECT_EQ(place.line, c.line);
    EXPECT_EQ(place.column, c.column);
    // A refused save must leave the text marked as changed, or it could be discarded without a
    // question.
    EXPECT_TRUE(document.Modified());
  }
  EXPECT_TRUE(folder_.Empty());
}

TEST_F(KnowledgeBaseDocumentTest, ControlCharacterFirstIsSavedProtectedAndOpensAgain) {
  for (const std::string text : {"\tSample\n\nQ1\n\nH1,0.3,0,0.9,0.2\n", "\nQ1\n\nH1,0.3,0,0.9,0.2\n", " Sample\n"}) {
    SCOPED_TRACE(static_cast<int>(text[0]));
    TScript script;
    okb::TKnowledgeBaseDocument document(script.Dialogs());
    okb::TSaveInput input;
    // Only the text with the tab gets a password, as it would be refused as plain text. The
    // leading line break is turned into CR LF, so those bytes begin with CR, and the space, code
    // 32, is no control character.
    Fill(input, text, text[0] == '\t' ? "edit" : "");
    const std::string file = folder_.Path("base.okb");
    script.saveNames.push_back(file);
    okb::TDocumentPlace place;
    ASSERT_TRUE(document.Save(input, false, place));
    // Used only by the protected case; the two plain ones load without a prompt and leave it in
    // the queue.
    script.passwords.push_back("edit");
    ASSERT_TRUE(document.Load(file));
    EXPECT_EQ(script.shown, input.bytes);
  }
}

TEST_F(KnowledgeBaseDocumentTest, AProtectedBaseIsSavedAsPlainTextOnlyWhenTheUserAgrees) {
  const std::string secured = WriteProtected("secured.okb", kSample, "right", nullptr);
  const std::string plain = folder_.Path("plain.okb");
  okb::TKnowledgeBaseDocument document(script_.Dialogs());
  // The document now knows that its base came protected. That knowledge brings the question below
  // when the password field is empty.
  LoadProtected(document, secured, "right");
  okb::TDocumentPlace place;

  // No: nothing is asked for or written.
  okb::TSaveInput input;
    Fill(input, "Sample base\n");
  script_.answers.push_back(false);
  EXPECT_FALSE(document.Save(input, false, place));
  ASSERT_EQ(script_.questions.size(), 1u);
  EXPECT_EQ(script_.questions[0].kind, TDocumentQuestion::Kind::DropProtection);
  EXPECT_EQ(script_.questions[0].text,
            "База знаний была защищена паролем,\nа поле пароля на редактирование пусто.\n"
            "Сохранить её открытым текстом, без защиты?");
  EXPECT_EQ(script_.saveDialogs, 0);
  // The file still opens with the old password and holds the old text, so the refusal changed
  // nothing on disk.
  EXPECT_EQ(OpenProtected(secured, "right"), kSample);

  // A quick save says the passwords must be typed anew and asks nothing.
  EXPECT_FALSE(document.Save(input, true, place));
  EXPECT_EQ(script_.questions.size(), 1u);
  ASSERT_EQ(script_.notices.size(), 1u);
  EXPECT_NE(script_.notices[0].text.find("Введите пароли"), std::string::npos);
  // Sends the caret to the edit password field, as no place in the text is at fault.
  EXPECT_TRUE(place.editPasswordEntry);
  EXPECT_EQ(OpenProtected(secured, "right"), kSample);

  // Typed anew: a quick save writes the same file protected, naming nothing.
  okb::TSaveInput again;
    Fill(again, "Sample base\n", "again");
  EXPECT_TRUE(document.Save(again, true, place));
  // The same place object still held true from the refused save, so Save must clear it at its
  // start.
  EXPECT_FALSE(place.editPasswordEntry);
  EXPECT_EQ(script_.saveDialogs, 0);
  EXPECT_EQ(OpenProtected(secured, "again"), "Sample base\r\n");

  // Yes: plain text, and then plain it stays without a question.
  script_.answers.push_back(true);
  // Two names, because both saves below go through the dialog. The question comes only with the
  // first: after it the document counts as plain.
  script_.saveNames = {plain, plain};
  EXPECT_TRUE(document.Save(input, false, place));
  EXPECT_EQ(script_.questions.size(), 2u);
  EXPECT_FALSE(document.Protected());
  EXPECT_EQ(okb::test::TTemporaryFolder::Read(plain), "Sample base\r\n");
  EXPECT_TRUE(document.Save(input, false, place));
  EXPECT_EQ(script_.questions.size(), 2u);
}

TEST_F(KnowledgeBaseDocumentTest, QuickSaveWritesTheFileItCameFromWhileItExists) {
  okb::TKnowledgeBaseDocument document(script_.Dialogs());
  okb::TDocumentPlace place;
  // Without a file the save dialog names one.
  okb::TSaveInput first;
    Fill(first, "first");
  script_.saveNames.push_back(folder_.Path("new.okb"));
  // A quick save, but there is no file to write to yet, so it falls back to the dialog.
  ASSERT_TRUE(document.Save(first, true, place));
  EXPECT_EQ(script_.saveDialogs, 1);
  okb::TSaveInput second;
    Fill(second, "first second");
  ASSERT_TRUE(document.Save(second, true, place));
  // The count stays at 1: the name taken by the first save is used again without asking.
  EXPECT_EQ(script_.saveDialogs, 1);
  EXPECT_EQ(okb::test::TTemporaryFolder::Read(folder_.Path("new.okb")), "first second\r\n");
  // A file that is gone is named again; cancelled, nothing is saved.
  std::filesystem::remove(folder_.Path("new.okb"));
  document.SetModified(true);
  // No name is left in the queue, which stands for a cancelled dialog. The count of 2 shows that
  // the missing file was not simply made anew.
  EXPECT_FALSE(document.Save(second, true, place));
  EXPECT_EQ(script_.saveDialogs, 2);
  EXPECT_TRUE(document.Modified());
}

TEST_F(KnowledgeBaseDocumentTest, FailedWriteNamesTheFileAndTheReason) {
  const std::string target = folder_.Path("no-such-folder/base.okb");
  // Goes through both the plain and the protected way of writing, which must report a failure
  // alike.
  for (const char* edit : {"", "secret"}) {
    SCOPED_TRACE(edit);
    TScript script;
    okb::TKnowledgeBaseDocument document(script.Dialogs());
    document.SetModified(true);
    okb::TSaveInput input;
    Fill(input, "text", edit);
    script.saveNames.push_back(target);
    okb::TDocumentPlace place;
    EXPECT_FALSE(document.Save(input, false, place));
    EXPECT_TRUE(document.Modified());
    EXPECT_TRUE(document.FileName().empty()) << "the name of a failed save is not taken";
    ASSERT_EQ(script.notices.size(), 1u);
    EXPECT_EQ(script.notices[0].kind, TDocumentNotice::Kind::Error);
    // The text keeps the mark %1 and the file name comes separately in the notice, so a name that
    // itself holds such a mark cannot upset the text.
    EXPECT_EQ(script.notices[0].text, "Не удалось сохранить базу знаний в файле\n%1\n\nПапка не найдена.");
    EXPECT_EQ(script.notices[0].file, target);
  }
}

TEST_F(KnowledgeBaseDocumentTest, SavingATextTheLoaderRefusesAsksFirst) {
  struct Case {
    const char* name;
    std::string text;
    bool check;
    bool asked;
    bool answer;
    std::int32_t code;
    std::int32_t caretLine;  // when refused
    const char* opening = "";  // of the question's text: the check's report
  } cases[] = {
      {"a correct base", "Base\n\nQ\n\nH,0.5,0,0.9,0.1\n", true, false, false, okb::kOk, 0},
      {"a fault, No", "Base\n\nQ\n\nH,0.5,0,0.9\n", true, true, false, okb::kSyntaxFault, 5,
       "Синтаксическая ошибка\n(5 строка, "},
      {"a fault, Yes", "Base\n\nQ\n\nH,0.5,0,0.9\n", true, true, true, okb::kSyntaxFault, 0,
       "Синтаксическая ошибка\n(5 строка, "},
      {"no description, No", "Base", true, true, false, okb::kDescriptionUnreadable, 0,
       "Проверка не произведена из-за ошибки программы"},
      {"the check switched off", "Base\n\nQ\n\nH,0.5,0,0.9\n", false, false, false, okb::kOk, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScript script;
    okb::TKnowledgeBaseDocument document(script.Dialogs());
    okb::TSaveInput input;
    Fill(input, c.text);
    input.checkBeforeSaving = c.check;
    // Queued only where a question is expected, so one that comes unasked for fails in the script.
    if (c.asked) script.answers.push_back(c.answer);
    const std::string file = folder_.Path(std::string(c.name) + ".okb");
    script.saveNames.push_back(file);
    okb::TDocumentPlace place;
    const bool written = !c.asked || c.answer;
    EXPECT_EQ(document.Save(input, false, place), written);
    ASSERT_EQ(script.questions.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(script.questions[0].kind, TDocumentQuestion::Kind::SaveWithFault);
      EXPECT_THAT(script.questions[0].code, okb::test::IsResult(c.code));
      // A fault of the text comes with what the loader expected there.
      EXPECT_EQ(script.questions[0].fault.kind != okb::TLoadFaultKind::None, c.code == okb::kSyntaxFault);
      const std::string& text = script.questions[0].text;
      // Only the start and the end of the question are fixed: the check's report first, the
      // request to save anyway last. The reason between them may vary.
      EXPECT_EQ(text.rfind(c.opening, 0), 0u) << text;
      const std::string question =
          "\n\nБаза знаний с ошибкой не загрузится в программу консультаций.\nСохранить её всё равно?";
      EXPECT_TRUE(text.size() > question.size() && text.substr(text.size() - question.size()) == question) << text;
    }
    EXPECT_EQ(place.line, c.caretLine);
    // The check and its question come before the save dialog, so a No never gets as far as asking
    // for a name.
    EXPECT_EQ(script.saveDialogs, written ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(file), written);
  }
}

TEST(LoneLineEndsTest, OnlyCrLfEndsALine) {
  EXPECT_FALSE(okb::HasLoneLineEnds("a\r\nb\r\n"));
  // The view is given its length, or it would end at the zero byte and the lone LF behind it would
  // not be there to be ignored.
  EXPECT_FALSE(okb::HasLoneLineEnds(std::string_view("a\r\n\0\n", 5))) << "the text ends at its zero byte";
  EXPECT_TRUE(okb::HasLoneLineEnds("a\nb"));
  // A CR at the very end counts as alone, as no LF can follow it.
  EXPECT_TRUE(okb::HasLoneLineEnds("a\r"));
  EXPECT_TRUE(okb::HasLoneLineEnds("a\r\rb"));
}

}  // namespace

namespace {

TEST(KnowledgeBaseDocumentCheckTest, AnEmptyTextIsNotCheckedAndABadCharacterIsShown) {
  TScript script;
  okb::TKnowledgeBaseDocument document(script.Dialogs());
  okb::TDocumentPlace place;
  okb::TSaveInput empty;
  EXPECT_FALSE(document.MayCheck(empty, place));
  EXPECT_TRUE(script.notices.empty()) << "nothing to check, nothing said";

  okb::TSaveInput bad;
  Fill(bad, "first\nabc");
  bad.representable = false;
  bad.badLine = 2;
  bad.badColumn = 3;
  EXPECT_FALSE(document.MayCheck(bad, place));
  ASSERT_EQ(script.notices.size(), 1u);
  EXPECT_EQ(script.notices[0].text,
            "Текст содержит символ, который нельзя записать в кодировке Windows-1251\n(2 строка, 3 столбец).\n"
            "Проверка не произведена.");
  EXPECT_EQ(place.line, 2);
  EXPECT_EQ(place.column, 3);

  okb::TSaveInput good;
  Fill(good, "Base\n\nQ\n\nH,0.5,0,0.9,0.1\n");
  EXPECT_TRUE(document.MayCheck(good, place));
  EXPECT_EQ(place.line, 0);
}

// The check command without a window: what the report says, where the caret
// goes, and that the temporary file it reads through is gone after.
TEST(KnowledgeBaseDocumentCheckTest, TheCheckReportsTheLoadersResultAndLeavesNoFile) {
  okb::test::TTemporaryFolder temporary;
  ASSERT_TRUE(temporary.Made());
  struct TTemporaryOverride {
    // Points TMPDIR at the test's own folder, so that a file left behind by the check can be seen
    // there. Whether the variable was set is kept apart from its value, because an empty value and
    // no value must be restored differently.
    explicit TTemporaryOverride(const std::string& path) : had(std::getenv("TMPDIR") != nullptr) {
      // Copied into a string, as the pointer from getenv may no longer hold the old value after
      // setenv.
      if (had) old = std::getenv("TMPDIR");
      ::setenv("TMPDIR", path.c_str(), 1);
    }
    ~TTemporaryOverride() {
      if (had) {
        ::setenv("TMPDIR", old.c_str(), 1);
      } else {
        ::unsetenv("TMPDIR");
      }
    }
    bool had;
    std::string old;
  } override(temporary.Path().string());
  struct Case {
    const char* name;
    std::string text;
    std::string report;
    const char* caption;
    bool fault;
    std::int32_t line;  // where the caret goes; 0: nowhere
    std::int32_t column;
  } cases[] = {
      {"valid", "Sample\n\nQ1\nQ2\nQ3\n\nH1,0.3,0,0.9,0.2\nH2,0.5,1,0.4,0.3\n",
       "Ошибки не обнаружены\n\nВсего свидетельств: 3\nВозможных исходов: 2", "Проверка закончена", false, 0, 0},
      {"missing evidence", "Sample\n\nQ1\nQ2\n\nH1,0.3,0,0.9,0.2\nH2,0.5,2,0.4,0.3\n",
       "В правиле вывода ссылка на несуществующее свидетельство\n(7 строка, 8 столбец)\n"
       "Причина: свидетельства с номером «2» нет: номера от 0 до 1",
       "Ошибка!", true, 7, 8},
      {"syntax", "Sample\n\nQ1\n\nH1,1.5,0,0.9,0.2\n",
       "Синтаксическая ошибка\n(5 строка, 4 столбец)\nПричина: априорная вероятность должна быть "
       "числом от 0 до 1 (дробная часть через точку), а стоит «1.5»",
       "Ошибка!", true, 5, 4},
      {"description never closed", "Sample\nmore\n",
       "Проверка не произведена из-за ошибки программы\nПричина: описание не закончено: после его "
       "строк нужна пустая строка, затем свидетельства",
       "Ошибка!", true, 0, 0},
  };
  // In "H2,0.5,2" the evidence number stands at column 8, after seven characters, and the two
  // evidences are numbered 0 and 1. In "H1,1.5" the prior probability starts at column 4. A
  // description without an empty line after it has no place to show.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScript script;
    okb::TKnowledgeBaseDocument document(script.Dialogs());
    okb::TSaveInput input;
    Fill(input, c.text);
    okb::TCheckReport report;
    okb::TDocumentPlace place;
    // True means that there is a report to show, also when the text has a fault; report.fault
    // tells the two apart.
    ASSERT_TRUE(document.Check(input, report, place));
    EXPECT_EQ(report.text, c.report);
    EXPECT_EQ(report.caption, c.caption);
    EXPECT_EQ(report.fault, c.fault);
    EXPECT_EQ(place.line, c.line);
    EXPECT_EQ(place.column, c.column);
    EXPECT_TRUE(script.notices.empty());
    EXPECT_EQ(script.busy, 0);
    EXPECT_TRUE(temporary.Empty()) << "the temporary file is gone";
    if (!c.fault) {
      ASSERT_NE(document.Engine().Questions(), nullptr);
      EXPECT_EQ(document.Engine().Questions()->Count(), 3) << "the checked base stays in the engine";
    }
  }

  // No folder to write in: said, and nothing checked.
  ::setenv("TMPDIR", temporary.Path("missing").c_str(), 1);
  // The override object still restores the variable when the test ends, whatever was set in
  // between.
  TScript script;
  okb::TKnowledgeBaseDocument document(script.Dialogs());
  okb::TSaveInput input;
  Fill(input, "Sample\n\nQ1\n\nH1,0.3,0,0.9,0.2\n");
  okb::TCheckReport report;
  okb::TDocumentPlace place;
  ASSERT_TRUE(document.Check(input, report, place));
  EXPECT_EQ(report.text.rfind("Не удалось создать временный файл в папке\n" + temporary.Path("missing") + "\n", 0), 0u)
      << report.text;
  EXPECT_EQ(report.caption, "Ошибка!");
  EXPECT_TRUE(report.fault);
  EXPECT_EQ(place.line, 0);
}

// The check's temporary file has a name of its own, made exclusively: a file
// planted under the old fixed name is never touched, and none is left.
TEST(KnowledgeBaseCheckTest, TemporaryFileIsUniqueAndAlwaysDeleted) {
  okb::test::TTemporaryFolder folder;
  ASSERT_TRUE(folder.Made());
  TOstrel engine;
  const std::string planted = folder.Write("OKBEditor_Temp.okb", "keep");
  // A correct base, a refused one and a single tab: the temporary file must be gone after success
  // and after failure alike. The result says it ran for all three, since that does not depend on
  // the text being right.
  for (const std::string& bytes : {kSample, std::string("broken\r\n"), std::string("\t")}) {
    const okb::TCheckResult result = okb::CheckKnowledgeBaseText(engine, bytes, folder.Path().string());
    EXPECT_TRUE(result.ran);
    EXPECT_NE(result.temporaryFile, planted);
    EXPECT_EQ(result.temporaryFile.rfind(folder.Path().string() + "/", 0), 0u) << result.temporaryFile;
    EXPECT_FALSE(std::filesystem::exists(result.temporaryFile));
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) left.push_back(entry.path().string());
  // The folder holds only the planted file, so the checks left nothing under any name.
  EXPECT_EQ(left, std::vector<std::string>{planted});
  EXPECT_EQ(okb::test::TTemporaryFolder::Read(planted), "keep");
}

TEST(KnowledgeBaseCheckTest, UnwritableFolderIsReportedWithoutCheck) {
  TOstrel engine;
  const okb::TCheckResult result = okb::CheckKnowledgeBaseText(engine, kSample, "/nonexistent/okb");
  EXPECT_FALSE(result.ran);
  // The report is made from the result alone. It names the folder and asks for no caret move,
  // because no text was read.
  const okb::TCheckReport report = okb::CheckReport(result);
  EXPECT_TRUE(report.fault);
  EXPECT_EQ(report.caption, "Ошибка!");
  EXPECT_EQ(report.text.rfind("Не удалось создать временный файл", 0), 0u);
  EXPECT_NE(report.text.find("/nonexistent/okb"), std::string::npos);
  EXPECT_FALSE(report.caretToFault);
}

}  // namespace

namespace {

TEST(ResultMatcherTest, NamesTheCodesOnBothSides) {
  const auto matcher = okb::test::IsResult(okb::kWrongPassword);
  // Expected and actual codes are shown with name, number and meaning, so that a failed assertion
  // can be read without looking the number up.
  EXPECT_EQ(::testing::DescribeMatcher<std::int32_t>(matcher), "is kWrongPassword (204, wrong password)");
  ::testing::StringMatchResultListener listener;
  EXPECT_FALSE(::testing::ExplainMatchResult(matcher, std::int32_t{okb::kOk}, &listener));
  EXPECT_EQ(listener.str(), "which is kOk (0, success)");
  EXPECT_TRUE(::testing::Matches(matcher)(std::int32_t{204}));
}

}  // namespace

namespace {

TEST(KnowledgeBaseDocumentDiscardTest, AModifiedTextGoesOnlyWhenTheUserSaysSo) {
  struct Case {
    const char* name;
    bool modified;
    okb::TDiscard when;
    okb::TSaveFirst answer;
    bool saves;  // what the save command gives
    bool mayGo;
    int asked;
    int saved;
  } cases[] = {
      {"unmodified", false, okb::TDiscard::BeforeClosing, okb::TSaveFirst::Cancel, false, true, 0, 0},
      {"not saved", true, okb::TDiscard::BeforeClosing, okb::TSaveFirst::DoNotSave, false, true, 1, 0},
      {"cancelled", true, okb::TDiscard::BeforeLoading, okb::TSaveFirst::Cancel, true, false, 1, 0},
      {"saved", true, okb::TDiscard::BeforeLoading, okb::TSaveFirst::Save, true, true, 1, 1},
      {"the save refused or cancelled", true, okb::TDiscard::BeforeClosing, okb::TSaveFirst::Save, false, false, 1,
       1},
  };
  // Only Save as the answer runs the save command, and then its result decides: a refused save
  // keeps the text. The cancelled case has a save that would succeed, so calling it by mistake
  // would show in both the count and the result.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScript script;
    okb::TDocumentDialogs dialogs = script.Dialogs();
    std::vector<std::string> asked;
    int saved = 0;
    // Replaces the script's callback, which treats the question as a failure. It refers to locals
    // of this round, which are declared before the document and so outlive it.
    dialogs.saveFirst = [&](const std::string& text) {
      asked.push_back(text);
      return c.answer;
    };
    dialogs.save = [&] {
      ++saved;
      return c.saves;
    };
    okb::TKnowledgeBaseDocument document(dialogs);
    document.SetModified(c.modified);
    EXPECT_EQ(document.MayDiscard(c.when), c.mayGo);
    ASSERT_EQ(static_cast<int>(asked.size()), c.asked);
    EXPECT_EQ(saved, c.saved);
    if (!asked.empty()) {
      // The question names what is about to happen, loading or leaving, so the expected text
      // follows from the reason passed in.
      EXPECT_EQ(asked[0], c.when == okb::TDiscard::BeforeLoading
                              ? "База знаний изменена.\nЖелаете сохранить базу знаний перед загрузкой новой ?"
                              : "База знаний изменена.\nЖелаете сохранить базу знаний перед выходом ?");
    }
  }
}

}  // namespace
