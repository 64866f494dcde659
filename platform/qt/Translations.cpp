#include "Translations.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstring>

namespace okb {

namespace {

// The Qt modules whose texts the programs can show: widgets, dialogs and
// standard buttons (qtbase), the icons (qtsvg) and the charts (qtcharts).
constexpr const char* kQtModules[] = {"qtbase", "qtsvg", "qtcharts"};

// Texts of Qt's file dialogs that its Russian catalogue does not hold.
class TRussianSupplement : public QTranslator {
 public:
  using QTranslator::QTranslator;

  bool isEmpty() const override { return false; }

  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    (void)disambiguation;
    (void)n;
    struct Entry {
      const char* context;
      const char* source;
      const char* russian;
    };
    static const Entry kEntries[] = {
        {"QAbstractFileIconProvider", "Folder", "Папка"},
        {"QAbstractFileIconProvider", "File Folder", "Папка с файлами"},
        {"QAbstractFileIconProvider", "Drive", "Диск"},
        {"QAbstractFileIconProvider", "File", "Файл"},
        {"QAbstractFileIconProvider", "%1 File", "Файл %1"},
        {"QAbstractFileIconProvider", "Unknown", "Неизвестно"},
        {"QAbstractFileIconProvider", "Alias", "Ссылка"},
        {"QAbstractFileIconProvider", "Shortcut", "Ярлык"},
    };
    if (context == nullptr || sourceText == nullptr) return QString();
    for (const Entry& e : kEntries) {
      if (std::strcmp(context, e.context) == 0 && std::strcmp(sourceText, e.source) == 0)
        return QString::fromUtf8(e.russian);
    }
    return QString();
  }
};

}  // namespace

bool InstallRussianTranslations(QApplication& app) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  bool base = false;
  // Installed last, asked first: Qt's own catalogues, where they hold a text, win.
  app.installTranslator(new TRussianSupplement(&app));
  for (const char* module : kQtModules) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("%1_ru").arg(QLatin1String(module)), folder)) {
      delete translator;
      continue;
    }
    app.installTranslator(translator);
    if (std::strcmp(module, "qtbase") == 0) base = true;
  }
  return base;
}

}  // namespace okb
