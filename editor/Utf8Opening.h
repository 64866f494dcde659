// Opening a knowledge base whose text was written in UTF-8: the user is asked
// whether to read it so, instead of seeing it garbled as Windows-1251. The
// text is saved in Windows-1251 as always.
#pragma once

#include <QString>
#include <cstdint>

class QWidget;
class TUserDialogs;

namespace okb {

// The text of loaded bytes for the control, as Cp1251ToEditorText gives it,
// or read as UTF-8 when the bytes look like UTF-8 and the user says so;
// readAsUtf8 tells which.
QString LoadedEditorText(TUserDialogs& dialogs, QWidget* parent, const std::uint8_t* bytes, std::uint32_t count,
                         bool& readAsUtf8);

}  // namespace okb
