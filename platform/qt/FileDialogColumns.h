// The size and date columns of Qt's file dialog in the default locale's form.
// Qt writes them in the system locale's, which under the C locale is English
// ("1.93 KiB", "25 Dec 2026"); the programs' default locale is Russian there.
#pragma once

#include <QString>
#include <QtGlobal>

class QFileDialog;

namespace okb {

// Gives the dialog's views a model whose size and date columns follow
// QLocale(): sizes in bytes, КБ, МБ and ГБ (steps of 1024), dates in its
// short date and time.
void ShowFileColumnsInLocale(QFileDialog& dialog);

// A file size as the dialog shows it: "512 байт", "1,93 КБ", "12 МБ".
QString FileSizeText(qint64 bytes);

}  // namespace okb
