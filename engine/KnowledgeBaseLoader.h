// Knobs of the knowledge-base loader that only tests turn.
#pragma once

namespace okb {

// The loader reads the common short forms of lines and rule entries straight
// from the bytes it holds, and everything else field by field. Off, every line
// and field takes the field-by-field way: the two must load every text alike.
void SetLoaderQuickPaths(bool on);

}  // namespace okb
