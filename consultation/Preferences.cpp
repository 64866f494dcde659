#include "Preferences.h"

void SetDefaultPreferences(TPreferences& preferences) { preferences = TPreferences{}; }
