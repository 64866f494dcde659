// Window tests that are not about the file-type association record it as
// present in their configuration folder, so the first-idle prompt stays away.
#pragma once

#include <QDir>
#include <QString>

#include "DesktopIntegration.h"

namespace okb::test {

inline void MarkAssociated(const QString& configFolder) {
  QDir().mkpath(configFolder);
  TAssociationContext context = CurrentAssociationContext(configFolder);
  context.dataHome.clear();  // the store alone: no desktop files
  QString error;
  RegisterAssociation(context, error);
}

}  // namespace okb::test
