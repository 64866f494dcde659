// The program version shared by the three programs.
#include "PlatformInfo.h"

namespace okb {

const char* ProgramVersion() { return "2.0.0"; }

}  // namespace okb
