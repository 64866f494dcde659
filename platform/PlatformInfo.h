#pragma once

namespace okb {

// "2.0.0": the version the programs and the container header speak of.
const char* ProgramVersion();

}  // namespace okb
