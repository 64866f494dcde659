// The knowledge-base label of the consultation window with the file's real
// name. The session's label is Windows-1251 text, as the protocol copies it:
// characters of the name the code page lacks are written there as their code
// points; the window, which draws Unicode, shows the name itself.
#pragma once

#include <QString>
#include <string>

namespace okb {

// label: the session's label (Windows-1251) of the base loaded from
// fileName (the bytes of the file system's name).
QString KnowledgeBaseLabelText(const std::string& label, const std::string& fileName);

}  // namespace okb
