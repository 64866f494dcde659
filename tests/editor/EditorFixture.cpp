/*
 * Gives a test its own editor window, working on real files in a temporary folder with scripted
 * replies in place of dialogs. Load() and Save() queue a path in dialogs_ and then trigger the
 * window's own action, so the path is waiting when the command asks for it. Password answers are
 * queued the same way and must come before the Load() that needs them. The byte and container
 * helpers go round the window, so a test can prepare or inspect a file independently of the
 * commands under test.
 */
#include "EditorAssist.h"
#include "EditorFixture.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "OstrelKNBFile.h"
#include "ProtectedBase.h"
#include "PasswordForm.h"
#include "ResultMatchers.h"
#include "ScriptedPassword.h"

// H1 refers to evidences 0 and 1 and H2 to evidence 1, so both stay within the two questions.
std::string SampleBase() {
  return "Sample base\r\n"
         "\r\n"
         "First question\r\n"
         "Second question\r\n"
         "\r\n"
         "H1,0.3,0,0.9,0.2,1,0.7,0.4\r\n"
         "H2,0.5,1,0.4,0.3\r\n";
}

void EditorFixture::SetUp() {
  // A failure here returns before window_ exists, which is why TearDown() tests the pointer.
  ASSERT_TRUE(folder_.isValid());
  window_ = std::make_unique<TFormEditor>(dialogs_);
  // The file commands' own flows; the check before saving has tests of its own.
  window_->Assist->ActionCheckBeforeSaving->setChecked(false);
  window_->show();
}

void EditorFixture::TearDown() {
  // Nothing scripted may be left over, and nothing asked without a script.
  EXPECT_EQ(dialogs_.unscripted, 0);
  if (window_) {
    // Closing with modified text would raise the save question, for which no answer is queued.
    window_->RichEditKNBText->document()->setModified(false);
    window_->close();
  }
  window_.reset();
}

QString EditorFixture::Path(const char* name) const { return folder_.filePath(QString::fromUtf8(name)); }

void EditorFixture::WriteBytes(const QString& path, const std::string& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

std::string EditorFixture::ReadBytes(const QString& path) {
  QFile file(path);
  // A marker instead of an empty string keeps an absent file distinct from an empty one.
  if (!file.open(QIODevice::ReadOnly)) return std::string("<missing>");
  const QByteArray all = file.readAll();
  return std::string(all.constData(), static_cast<std::size_t>(all.size()));
}

void EditorFixture::WriteProtected(const QString& path, const std::string& text, const char* edit, const char* read) {
  TOstrelKNBFile file;
  file.SetMode(3);
  file.SetContent(text.data(), static_cast<std::uint32_t>(text.size()));
  file.SetEditPassword(edit);
  file.SetReadPassword(read);
  file.Save(QFile::encodeName(path).constData());
  ASSERT_THAT(file.ErrorCode(), okb::test::IsResult(okb::kOk));
}

std::string EditorFixture::OpenProtected(const QString& path, const char* edit, std::int32_t* code) {
  return okb::test::OpenForEditing(QFile::encodeName(path).toStdString(), edit, code);
}

// Inserting replaces any selection and leaves the caret after the new text.
void EditorFixture::Type(const QString& text) {
  QTextCursor caret = window_->RichEditKNBText->textCursor();
  caret.insertText(text);
  window_->RichEditKNBText->setTextCursor(caret);
}

QString EditorFixture::Text() const { return window_->RichEditKNBText->toPlainText(); }

bool EditorFixture::Modified() const { return window_->RichEditKNBText->document()->isModified(); }

void EditorFixture::Load(const QString& path) {
  dialogs_.openAnswers.push_back(path);
  window_->ActionLoadKNB->trigger();
}

void EditorFixture::Save(const QString& path) {
  dialogs_.saveAnswers.push_back(path);
  window_->ActionSaveKNB->trigger();
}

void EditorFixture::AnswerPassword(const QString& password) {
  dialogs_.dialogAnswers.push_back(okb::test::TypePassword(password));
}

void EditorFixture::CancelPassword() {
  dialogs_.dialogAnswers.push_back([](QDialog*) { return int(QDialog::Rejected); });
}

QString EditorFixture::LastMessage() const {
  return dialogs_.messages.empty() ? QString() : dialogs_.messages.back().text;
}
