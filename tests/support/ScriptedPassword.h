// The scripted answer to the password prompt that window tests of every
// room give: the prompt starts empty (also after a refused password), the
// password is typed and OK pressed.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QString>

#include "PasswordForm.h"
#include "ScriptedUserDialogs.h"

namespace okb::test {

inline TScriptedUserDialogs::DialogHandler TypePassword(const QString& password) {
  return [password](QDialog* dialog) {
    auto* prompt = static_cast<TFormEnterPassword*>(dialog);
    EXPECT_TRUE(prompt->MaskEditPassword->text().isEmpty());
    prompt->MaskEditPassword->setText(password);
    return static_cast<int>(QDialog::Accepted);
  };
}

}  // namespace okb::test
