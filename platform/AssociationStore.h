// The file-type association of knowledge-base files: a small per-user,
// registry-style store of keys with one default text value each, and the
// association check and registration over it. The store stands in for the
// classes root of a Windows registry; it is one file in the user's
// configuration folder, passed in by the caller, so tests use temporary ones.
//
// Texts are UTF-8, as the file names they carry are.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace okb {

// The keys of the association and the fixed values written to them. A key
// below another is named with a backslash between the two, as in a registry.
inline constexpr char kAssociationExtensionKey[] = ".okb";
inline constexpr char kAssociationTypeName[] = "OstrelKnowledgebase";
inline constexpr char kAssociationDescription[] = "База знаний для Ostrel";
inline constexpr char kAssociationIconKey[] = "OstrelKnowledgebase\\DefaultIcon";
inline constexpr char kAssociationCommandKey[] = "OstrelKnowledgebase\\shell\\open\\command";
// The icon file that accompanies the program in its folder.
inline constexpr char kAssociationIconFile[] = "OKB.ico";

class TAssociationStore {
 public:
  using Entry = std::pair<std::string, std::string>;  // key, default value

  // path: the store's file; it need not exist yet.
  explicit TAssociationStore(std::string path);

  const std::string& Path() const { return path_; }

  // The default value of key. A missing or unreadable store, a missing key
  // and a missing value all read as the empty text; nothing is reported.
  std::string ReadDefault(const std::string& key) const;

  // Sets the default value of each key given, creating keys as needed and
  // overwriting earlier values; every other key stays as it was. The store is
  // replaced atomically: on failure (false, with a Russian reason in error)
  // the previous store is left whole. Values may hold any byte, line breaks
  // included. Creates the store's folder when it is missing.
  bool WriteDefaults(const std::vector<Entry>& entries, std::string& error);

  // Every key with its value, in key order; empty when the store can't be read.
  std::vector<Entry> ReadAll() const;

 private:
  std::string path_;
};

// The texts the registration writes for an executable at executablePath (an
// absolute path): the command a double quote, the path, a double quote and
// " \"%1\""; the icon a double quote, the executable's folder with its closing
// slash, "OKB.ico" and a double quote.
std::string AssociationCommand(const std::string& executablePath);
std::string AssociationIcon(const std::string& executablePath);

// True when the store associates ".okb" with the executable at executablePath:
// ".okb" holds exactly "OstrelKnowledgebase" (letter case counts) and the
// command key holds AssociationCommand(executablePath), compared without
// regard to letter case. The icon and the description are not looked at.
bool IsAssociated(const TAssociationStore& store, const std::string& executablePath);

// Writes the four entries of the association for executablePath. False, with
// a Russian reason in error, when the store can't be written.
bool RegisterAssociation(TAssociationStore& store, const std::string& executablePath, std::string& error);

// Compares two UTF-8 texts without regard to letter case (Unicode simple case
// folding of the C.UTF-8 locale; bytes that are not valid UTF-8 compare as
// they are).
bool EqualIgnoringCase(const std::string& a, const std::string& b);

}  // namespace okb
