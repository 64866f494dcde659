#include "Preferences.h"

#include <cmath>

void SetDefaultPreferences(TPreferences& preferences) { preferences = TPreferences{}; }

void KeepScaleInvariant(TPreferences& preferences) {
  constexpr float kNarrowest = 0.00001f;
  float& no = preferences.responseNo;
  float& yes = preferences.responseYes;
  if (std::fabs(yes - no) < kNarrowest) yes = no + kNarrowest;
  // Far from zero a float cannot hold the nudge (at 1e8 its steps are 8
  // apart): the scale would stay without width and refuse every answer. Ends
  // near the float's limits on either side of zero give a width no float
  // holds: every answer would convert to «не знаю» and show as NaN.
  if (!std::isfinite(no) || !std::isfinite(yes) || !std::isfinite(yes - no) ||
      !(std::fabs(yes - no) >= kNarrowest)) {
    const TPreferences defaults;
    no = defaults.responseNo;
    yes = defaults.responseYes;
  }
  preferences.responseUnknown = (yes + no) * 0.5f;
}
