/*
 * Keeps the installed Qt translator in step with the station's language code.
 * FollowStationLanguage registers Follow as the switch hook, Follow moves each switch onto the
 * application's thread, and UseToolkitLanguage swaps the translator there. The translator and its
 * locale name are static state shared between calls without a lock.
 */
#include "ui/ToolkitLanguage.h"

#include "store/text/LangueTable.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMetaObject>
#include <QThread>
#include <QTranslator>

#include <memory>

namespace korv::ui {

namespace {

// The translation in use and the locale it is of; touched on the application's thread only.
std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}
std::string& InstalledLocale() {
    static std::string locale;
    return locale;
}

// Without an application the switch is dropped. From another thread it is queued and runs later,
// so the code is captured by value.
void Follow(uint8_t shownCode) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        (void)UseToolkitLanguage(shownCode);
    else
        QMetaObject::invokeMethod(
            app, [shownCode] { (void)UseToolkitLanguage(shownCode); }, Qt::QueuedConnection);
}

} // namespace

std::string ToolkitLocaleName(uint8_t languageCode) {
    switch (languageCode) {
    case 2:
        return "fr";
    case 3:
        return "pt_BR"; // the toolkit's one Portuguese
    case 4:
        return "es";
    case 5:
        return "tr";
    case 12:
        return "ru";
    case 13:
        return "de";
    case 20:
        return "zh_CN";
    case 21:
        return "ja";
    case 32:
        return "zh_TW";
    case 33:
        return "ar";
    case 34:
    case 35:
        return "it";
    case 37:
        return "fa";
    default:
        // English (1, 31), and Greek (6) and Swedish (36), which the toolkit does not translate.
        return {};
    }
}

bool UseToolkitLanguage(uint8_t languageCode) {
    const std::string locale = ToolkitLocaleName(languageCode);
    // After a failed load the locale is recorded but no translator is held, so asking again
    // retries the file. Codes 34 and 35 both give "it", so switching between them changes nothing.
    if (locale == InstalledLocale() && (locale.empty() || Installed()))
        return true;
    if (Installed()) {
        QCoreApplication::removeTranslator(Installed().get());
        Installed().reset();
    }
    InstalledLocale() = locale;
    if (locale.empty())
        return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(locale),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // Qt keeps only the pointer; Installed() must own the translator while it is in use.
    QCoreApplication::installTranslator(translator.get());
    Installed() = std::move(translator);
    return true;
}

void FollowStationLanguage() {
    // Hooked before the current code is read, so a switch in between is not missed.
    SetLangueSwitchHook(&Follow);
    if (const uint8_t shown = ShownLangueCode(); shown != 0)
        Follow(shown);
}

} // namespace korv::ui
