// Whether a knowledge-base text loads, checked before okb writes it anywhere.
#pragma once

#include <string>

#include "ConsultationSession.h"
#include "OstrelKNBFile.h"

namespace okb::cli {

// Loads the base that source holds, opened from path (Load done, ErrorCode
// 0), with the engine's loader as the consultation program would load it,
// and gives the loader's result. A plain file is loaded again from path; a
// protected one's decoded text is loaded from an anonymous file in memory,
// so that it never reaches the disk. When that file cannot be made,
// failure (UTF-8) says so and the result code is kOpenFailed.
TLoadResult CheckBaseText(const std::string& path, const TOstrelKNBFile& source, std::string& failure);

}  // namespace okb::cli
