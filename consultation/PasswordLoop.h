// Opening a knowledge base for a purpose (consultation or editing) with the
// one password loop every program runs: try, ask for the purpose's password
// while the base needs it, tell a wrong password and ask again, give up when
// the user does. The prompt is the caller's (a window's dialog, a terminal,
// a file); the wording of each case is this file's. Qt-free; Windows-1251.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ConsultationSession.h"

namespace okb {

enum class TOpenPurpose {
  Consultation,  // the read password, when the base has one
  Editing,       // the edit password of every protected base
};

// What the caller's prompt gave back.
enum class TPromptResult {
  Given,             // the password is in its Windows-1251 bytes
  Cancelled,         // the user gave up
  NotRepresentable,  // typed, but Windows-1251 cannot hold it: asked again
  Unavailable,       // no way to ask (no terminal, no file)
};

// A case of the loop the user is told of before being asked again.
enum class TPasswordCase { WrongPassword, NotRepresentable };

// The text of a case: "Неверный пароль" for a wrong password.
std::string PasswordCaseText(TPasswordCase passwordCase);

// The one wording of a password Windows-1251 cannot hold, in UTF-8, for the
// password which names ("Пароль", "Пароль на чтение"): the loop's case, the
// editor's entries and okb's terminal and files all say it so.
std::string PasswordNotRepresentableText(std::string_view which = "Пароль");

struct TPasswordLoop {
  // Fills password (wiped by the loop after the attempt) when Given.
  std::function<TPromptResult(std::string& password)> prompt;
  // Tells the user of a case; the prompt comes again after it.
  std::function<void(TPasswordCase)> tell;
  // False for a password read from a file: it is tried once, and a wrong
  // one ends the loop with kWrongPassword.
  bool asksAgain = true;
};

struct TOpenOutcome {
  TLoadResult result;
  bool cancelled = false;
  bool passwordUnavailable = false;
  bool passwordGiven = false;  // at least one password was tried
};

// attempt(nullptr) opens the file; attempt(p) tries password p on the bytes
// already read. Ends with the first result that is not the purpose's
// password request nor, while the loop asks again, a wrong password.
TOpenOutcome OpenForPurpose(TOpenPurpose purpose, const std::function<TLoadResult(const char*)>& attempt,
                            const TPasswordLoop& loop);

}  // namespace okb
