// The consultation window in a temporary folder of its own (its
// configuration there, the association taken as made), asked through
// scripted dialogs, with writers of the bases it loads.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/AssociatedProfile.h"
#include "../support/KnowledgeBaseText.h"
#include "MainForm.h"
#include "ScriptedUserDialogs.h"

namespace okb::test {

class TMainFormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    MarkAssociated(dir_.filePath(QStringLiteral("config")));
    window_ = std::make_unique<TMainForm>(dialogs_, dir_.filePath(QStringLiteral("config")));
    window_->show();
  }
  static void Pump() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  // The lines (UTF-8) as a base file named name in the folder; its path.
  QString WriteBase(const QString& name, const std::vector<std::string>& lines) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string bytes = BaseBytes(lines);
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
  }
  void Load(const QString& path) {
    dialogs_.openAnswers.push_back(path);
    window_->Actions().ActionLoadKNB->trigger();
    Pump();
  }

  QTemporaryDir dir_;
  TScriptedUserDialogs dialogs_;
  std::unique_ptr<TMainForm> window_;
};

}  // namespace okb::test
