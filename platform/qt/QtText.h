// Conversions between the engine's Windows-1251 bytes and Qt's strings, used
// wherever text enters or leaves a widget.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace okb {

QString FromCp1251(std::string_view bytes);
// False when text holds a character Windows-1251 cannot hold; badIndex then
// gets its position in text (QString index), and out is left unchanged.
bool ToCp1251(const QString& text, std::string& out, qsizetype* badIndex = nullptr);

}  // namespace okb
