// The knowledge base the editor holds: its file, its form (plain text or the
// protected container), whether it came protected, whether it is modified,
// and every rule of loading and saving it. Qt-free: the window only gathers
// what the user typed, answers the document's questions through its dialogs
// and shows what the document says. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "KnowledgeBaseCheck.h"
#include "Ostrel.h"
#include "OstrelKNBFile.h"
#include "PasswordLoop.h"

namespace okb {

// Something the user is told; the window shows it with its caption and icon.
struct TDocumentNotice {
  enum class Kind { Error, Warning };
  Kind kind = Kind::Error;
  std::string text;
  // When not empty, the file the notice names: text holds "%1" where the
  // window puts the name in the user's terms (the bytes are the system's).
  std::string file;
};

// What the user answers to "save the modified text first?".
enum class TSaveFirst { Save, DoNotSave, Cancel };

// When a modified text is about to go.
enum class TDiscard { BeforeLoading, BeforeClosing };

// A question answered Yes or No.
struct TDocumentQuestion {
  enum class Kind {
    ReadAsUtf8,      // the file's text looks like UTF-8 (Yes proposed)
    DropProtection,  // a protected base is about to be saved as plain text (No proposed)
    SaveWithFault,   // the loader refuses the text (No proposed); code, line, column say why
  };
  Kind kind = Kind::ReadAsUtf8;
  std::string text;
  std::int32_t code = 0;
  std::int32_t line = 0;
  std::int32_t column = 0;
  TLoadFault fault;  // for kUnknownEvidence and kSyntaxFault: what was expected and found
};

// How the document reaches the user; every member must be set.
struct TDocumentDialogs {
  // The edit password of a protected base being opened, in Windows-1251.
  std::function<TPromptResult(std::string& password)> editPassword;
  std::function<void(const TDocumentNotice&)> tell;
  // True for Yes.
  std::function<bool(const TDocumentQuestion&)> ask;
  // Asks text (Yes proposed, with No and Cancel).
  std::function<TSaveFirst(const std::string& text)> saveFirst;
  // Runs the save command; false when nothing was written.
  std::function<bool()> save;
  // The file to save into, proposing the document's own; empty: cancelled.
  std::function<std::string()> saveFileName;
  // A loaded text is to be shown: bytes up to their first zero byte,
  // Windows-1251 unless readAsUtf8; modified tells whether it is already
  // other than its file. Called before any warning about it.
  std::function<void(std::string_view bytes, bool readAsUtf8, bool modified)> showText;
  // Long work starts (true) or ends (false); no question comes in between.
  std::function<void(bool)> busy;
};

// One password entry of the window.
struct TPasswordEntry {
  bool typed = false;          // the entry is not empty
  bool representable = true;   // Windows-1251 holds what was typed
  TPassword bytes;             // its Windows-1251 bytes, when representable
};

// The window's text and entries at the moment of a save.
struct TSaveInput {
  bool empty = true;
  // The first character's Unicode code; a line break counts as '\n'.
  std::uint32_t firstCharacter = 0;
  bool representable = true;
  std::string bytes;  // Windows-1251, every line ended by CR LF, when representable
  std::int32_t badLine = 0;  // the first character Windows-1251 cannot hold
  std::int32_t badColumn = 0;
  TPasswordEntry editPassword;
  TPasswordEntry readPassword;
  bool checkBeforeSaving = false;
};

// Where the window puts the caret or the focus after a command.
struct TDocumentPlace {
  std::int32_t line = 0;  // 0: nowhere
  std::int32_t column = 0;
  bool editPasswordEntry = false;
};

// Some line of text ends in a lone CR or a lone LF rather than CR LF. The
// loader takes only CR LF as a line end, so such a file is refused by the
// consultation program while the editor, which reads every kind of line end,
// would show it as correct.
bool HasLoneLineEnds(std::string_view text);

// A text holding a character Windows-1251 cannot hold, and where it stands:
// one wording for every command that needs the text's bytes.
std::string UnrepresentableCharacterText(std::int32_t line, std::int32_t column);

class TKnowledgeBaseDocument {
 public:
  explicit TKnowledgeBaseDocument(TDocumentDialogs dialogs) : dialogs_(std::move(dialogs)) {}

  // Opens path for editing, asking for its edit password while it is wrong.
  // True when the text was replaced (showText was called); otherwise the
  // document is as it was but for its file name, which becomes path so the
  // next dialog proposes it.
  bool Load(const std::string& path);

  // Saves what input holds. Quick saves into the document's file without
  // asking for a name while that file exists. False when nothing was
  // written (refused, cancelled or failed): the document stays modified.
  bool Save(TSaveInput& input, bool quick, TDocumentPlace& place);

  // True when the text may go (to be replaced by a load, or with the
  // window): it is not modified, or the user does not save it, or saves it.
  bool MayDiscard(TDiscard when) const;

  // False when the check command has nothing to check (an empty text) or
  // cannot check it (told, with the place of the character at fault).
  bool MayCheck(const TSaveInput& input, TDocumentPlace& place) const;

  // The check command: when MayCheck allows, the engine's own loader reads
  // input.bytes through a temporary file in the user's temporary folder
  // (TMPDIR, else /tmp), under the busy state; report is what the window
  // shows, and place the fault's when the caret goes there. False when
  // nothing is to be shown. A successful check leaves its base in Engine().
  bool Check(const TSaveInput& input, TCheckReport& report, TDocumentPlace& place);
  // The engine the check loads into; nothing else reads it.
  const TOstrel& Engine() const { return engine_; }

  // The file the text came from or was last saved into (the system's bytes).
  const std::string& FileName() const { return fileName_; }
  // Plain until the text came from, or was saved as, a protected base.
  bool Protected() const { return protected_; }
  bool Modified() const { return modified_; }
  // The window's control tells each change of its modified state.
  void SetModified(bool modified) { modified_ = modified; }

 private:
  void Error(std::string text, std::string file = std::string()) const;
  void Busy(bool on) const { dialogs_.busy(on); }
  // The message for a file that could not be opened with code.
  std::string OpenFailure(const std::string& path, std::int32_t code) const;
  // False when the user does not save a text the loader refuses.
  bool ConfirmFault(const TSaveInput& input, TDocumentPlace& place) const;

  TDocumentDialogs dialogs_;
  TOstrel engine_;
  std::string fileName_;
  bool protected_ = false;
  bool modified_ = false;
};

}  // namespace okb
