// The editor window driven through scripted dialogs, in a temporary folder.
#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "EditorMain.h"
#include "ScriptedUserDialogs.h"

class EditorFixture : public ::testing::Test {
 public:
  static void WriteBytes(const QString& path, const std::string& bytes);
  static std::string ReadBytes(const QString& path);
  // A protected base written through the container.
  static void WriteProtected(const QString& path, const std::string& text, const char* edit, const char* read);
  // The content of a protected base, opened for editing with edit.
  static std::string OpenProtected(const QString& path, const char* edit, std::int32_t* code = nullptr);

 protected:
  void SetUp() override;
  void TearDown() override;

  QString Path(const char* name) const;

  // Types text into the control as an edit (the text becomes modified).
  void Type(const QString& text);
  QString Text() const;
  bool Modified() const;

  // Runs the load command for path (no modified-text question expected).
  void Load(const QString& path);
  // Runs the save command into path.
  void Save(const QString& path);
  // A scripted answer of the password prompt.
  void AnswerPassword(const QString& password);
  void CancelPassword();

  QString LastMessage() const;

  QTemporaryDir folder_;
  TScriptedUserDialogs dialogs_;
  std::unique_ptr<TFormEditor> window_;
};

// The text of a small valid base, every line ended by CR LF.
std::string SampleBase();
