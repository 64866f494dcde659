// Window tests that are not about the file-type association record it as
// present, in the desktop folders the window's check looks at under test
// mode (inside their configuration folder), so the first-idle prompt stays
// away.
#pragma once

#include <QDir>
#include <QString>

#include "DesktopIntegration.h"

namespace okb::test {

inline void MarkAssociated(const QString& configFolder) {
  QDir().mkpath(configFolder);
  TAssociationContext context = CurrentAssociationContext(configFolder);
  context.runDesktopTools = false;  // the entry and mimeapps.list alone
  QString error;
  RegisterAssociation(context, error);
}

}  // namespace okb::test
