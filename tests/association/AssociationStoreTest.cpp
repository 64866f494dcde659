/*
 * Tests a small store of keys and values kept in a text file and read like a registry, with the
 * functions that register an executable in it and check whether it is registered. The fixture
 * gives each test its own temporary folder and so a store that does not exist yet. Entries get in
 * through WriteDefaults or RegisterAssociation and are read back with ReadDefault, ReadAll and
 * IsAssociated. The AssociationTextTest cases need no file: they check how the command and icon
 * texts are built and compared.
 */
#include "AssociationStore.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

class AssociationStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // folder path.
    ASSERT_TRUE(temporary_.Made());
    folder_ = temporary_.Path();
  }

  // The "Ostrel" folder is not made by the fixture, so the first write has to create it as well.
  std::string StorePath() const { return (folder_ / "Ostrel" / "Association.reg").string(); }

  // The assertion ends only this helper; the calling test is marked as failed but runs on.
  void Write(okb::TAssociationStore& store, const std::vector<okb::TAssociationStore::Entry>& entries) {
    std::string error;
    ASSERT_TRUE(store.WriteDefaults(entries, error)) << error;
  }

  okb::test::TTemporaryFolder temporary_;
  fs::path folder_;
};

// The Cyrillic folder name makes the comparisons go beyond ASCII letters.
constexpr char kExe[] = "/home/user/Программы/Ostrel/Ostrel";

TEST_F(AssociationStoreTest, IsAssociatedFollowsTheComparisonRules) {
  struct Case {
    const char* name;
    const char* extension;  // value of ".okb"; nullptr: key absent
    const char* command;    // value of the command key; nullptr: absent
    const char* icon;       // value of the icon key; nullptr: absent
    bool associated;
  };
  // The type name must match to the letter, while the command is compared without regard to case
  // and the icon not at all. So "ostrelknowledgebase" fails, but a command with "/HOME/User"
  // passes.
  const Case cases[] = {
      {"as registered", "OstrelKnowledgebase", "\"/home/user/Программы/Ostrel/Ostrel\" \"%1\"",
       "\"/home/user/Программы/Ostrel/OKB.ico\"", true},
      {"command differs in letter case, Cyrillic too", "OstrelKnowledgebase",
       "\"/HOME/User/ПРОГРАММЫ/ostrel/OSTREL\" \"%1\"", nullptr, true},
      {"icon elsewhere is not looked at", "OstrelKnowledgebase", "\"/home/user/Программы/Ostrel/Ostrel\" \"%1\"",
       "\"/nowhere/other.ico\"", true},
      {"type name differs in letter case", "ostrelknowledgebase", "\"/home/user/Программы/Ostrel/Ostrel\" \"%1\"",
       nullptr, false},
      {"another type name", "OtherProgram.Document", "\"/home/user/Программы/Ostrel/Ostrel\" \"%1\"", nullptr,
       false},
      {"moved executable", "OstrelKnowledgebase", "\"/opt/Ostrel/Ostrel\" \"%1\"", nullptr, false},
      {"command without the argument", "OstrelKnowledgebase", "\"/home/user/Программы/Ostrel/Ostrel\"", nullptr,
       false},
      {"command unquoted", "OstrelKnowledgebase", "/home/user/Программы/Ostrel/Ostrel %1", nullptr, false},
      {"no command key", "OstrelKnowledgebase", nullptr, nullptr, false},
      {"no extension key", nullptr, "\"/home/user/Программы/Ostrel/Ostrel\" \"%1\"", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the last round's entries; otherwise the "no command key" case could still find a
    // command written earlier.
    fs::remove_all(folder_ / "Ostrel");
    okb::TAssociationStore store(StorePath());
    std::vector<okb::TAssociationStore::Entry> entries;
    // A nullptr leaves the key out altogether, which is not the same as storing an empty value.
    if (c.extension) entries.emplace_back(".okb", c.extension);
    if (c.command) entries.emplace_back(okb::kAssociationCommandKey, c.command);
    if (c.icon) entries.emplace_back(okb::kAssociationIconKey, c.icon);
    Write(store, entries);
    EXPECT_EQ(okb::IsAssociated(store, kExe), c.associated);
  }
}

TEST_F(AssociationStoreTest, MissingOrForeignStoreReadsAsEmpty) {
  okb::TAssociationStore missing(StorePath());
  // A store without a file reads as an empty string and reports no error.
  EXPECT_EQ(missing.ReadDefault(".okb"), "");
  EXPECT_FALSE(okb::IsAssociated(missing, kExe));

  fs::create_directories(folder_ / "Ostrel");
  // The unnamed stream is destroyed at the end of this statement, so the text is on disk before
  // the next read.
  std::ofstream(StorePath()) << ".okb\tOstrelKnowledgebase\n";  // no header: not a store of ours
  EXPECT_EQ(missing.ReadDefault(".okb"), "");
  EXPECT_TRUE(missing.ReadAll().empty());
}

TEST_F(AssociationStoreTest, RegisterWritesTheFourEntriesAndKeepsOthers) {
  okb::TAssociationStore store(StorePath());
  // One entry registration must replace and one it must leave alone.
  Write(store, {{".txt", "txtfile"}, {".okb", "SomethingElse"}});
  std::string error;
  ASSERT_TRUE(okb::RegisterAssociation(store, kExe, error)) << error;

  EXPECT_EQ(store.ReadDefault(".okb"), "OstrelKnowledgebase");
  EXPECT_EQ(store.ReadDefault("OstrelKnowledgebase"), "База знаний для Ostrel");
  EXPECT_EQ(store.ReadDefault("OstrelKnowledgebase\\DefaultIcon"), "\"/home/user/Программы/Ostrel/OKB.ico\"");
  EXPECT_EQ(store.ReadDefault("OstrelKnowledgebase\\shell\\open\\command"),
            "\"/home/user/Программы/Ostrel/Ostrel\" \"%1\"");
  EXPECT_EQ(store.ReadDefault(".txt"), "txtfile");
  // Two entries before, four registered, one of them replacing ".okb": 2 + 4 - 1 = 5.
  EXPECT_EQ(store.ReadAll().size(), 5u);
  EXPECT_TRUE(okb::IsAssociated(store, kExe));
  // Keys are found as a registry finds them, without regard to letter case.
  EXPECT_EQ(store.ReadDefault(".OKB"), "OstrelKnowledgebase");

  // A later registration from elsewhere takes the association over.
  ASSERT_TRUE(okb::RegisterAssociation(store, "/opt/ostrel/Ostrel", error)) << error;
  EXPECT_FALSE(okb::IsAssociated(store, kExe));
  EXPECT_TRUE(okb::IsAssociated(store, "/opt/ostrel/Ostrel"));
  EXPECT_EQ(store.ReadDefault("OstrelKnowledgebase\\DefaultIcon"), "\"/opt/ostrel/OKB.ico\"");
  EXPECT_EQ(store.ReadAll().size(), 5u);

  // No temporary file is left beside the store.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder_ / "Ostrel")) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "Association.reg");
  }
  EXPECT_EQ(files, 1);
}

TEST_F(AssociationStoreTest, ValuesWithLineBreaksAndEscapesSurvive) {
  // The path holds a real line break and also a backslash followed by the letter n. Both must come
  // back as they were, so the store has to escape backslashes too.
  const std::string exe = "/tmp/a\nb\\n\tc\r\\/Ostrel";
  okb::TAssociationStore store(StorePath());
  std::string error;
  ASSERT_TRUE(okb::RegisterAssociation(store, exe, error)) << error;
  EXPECT_TRUE(okb::IsAssociated(store, exe));
  // The part before the line break must not pass for the whole path.
  EXPECT_FALSE(okb::IsAssociated(store, "/tmp/a"));
  EXPECT_EQ(store.ReadDefault(okb::kAssociationCommandKey), "\"" + exe + "\" \"%1\"");
  EXPECT_EQ(store.ReadAll().size(), 4u);
  // One line per entry after the header: no value broke the structure.
  std::ifstream in(StorePath(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Four entries and the header make five. The path's line break occurs in both the command and
  // the icon, so written raw it would make seven.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
}

TEST_F(AssociationStoreTest, UnwritableStoreIsReportedAndKeepsNothingHalfDone) {
  // A plain file stands where the store's folder should be. That stops the write even for root,
  // whom permission bits would not hold back.
  const fs::path blocker = folder_ / "file";
  std::ofstream(blocker) << "x";
  okb::TAssociationStore store((blocker / "Association.reg").string());
  std::string error;
  EXPECT_FALSE(okb::RegisterAssociation(store, kExe, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(okb::IsAssociated(store, kExe));
}

TEST(AssociationTextTest, CommandAndIconAreBuiltAsGiven) {
  EXPECT_EQ(okb::AssociationCommand("/usr/lib/ostrel/Ostrel"), "\"/usr/lib/ostrel/Ostrel\" \"%1\"");
  EXPECT_EQ(okb::AssociationIcon("/usr/lib/ostrel/Ostrel"), "\"/usr/lib/ostrel/OKB.ico\"");
  // The folder of "/Ostrel" is the root itself, so the icon path must not begin with two slashes.
  EXPECT_EQ(okb::AssociationIcon("/Ostrel"), "\"/OKB.ico\"");
}

TEST(AssociationTextTest, CaseInsensitiveComparison) {
  EXPECT_TRUE(okb::EqualIgnoringCase("/Home/ЁЖИК", "/home/ёжик"));
  // Only letter case is ignored: "е" and "ё" remain different letters.
  EXPECT_FALSE(okb::EqualIgnoringCase("/home/ежик", "/home/ёжик"));
  EXPECT_FALSE(okb::EqualIgnoringCase("abc", "abcd"));
  // Invalid UTF-8 compares byte for byte and never equals a character.
  EXPECT_TRUE(okb::EqualIgnoringCase("a\xff", "A\xff"));
  // If both broken bytes were decoded to the same replacement character, these two would wrongly
  // compare equal.
  EXPECT_FALSE(okb::EqualIgnoringCase("a\xff", "a\xfe"));
}

}  // namespace
