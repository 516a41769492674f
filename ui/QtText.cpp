/*
 * Converts texts between station bytes and QString by way of UTF-8, picks font families for code
 * pages 932, 936 and 950, and limits typed text by its size in station bytes. The validator
 * measures with the same conversion as ToStation, so it counts the bytes that ToStation would
 * give.
 */
#include "ui/QtText.h"

#include "store/base/CodePage.h"
#include "store/text/LangueTable.h"
#include "store/text/TypedText.h"

#include <QFont>
#include <QGuiApplication>
#include <QStringList>

namespace korv::ui {

QString StationText(std::string_view bytes) {
    return QString::fromStdString(StationToUtf8(bytes));
}

std::string ToStation(const QString& text) {
    return Utf8ToStation(text.toStdString());
}

QString CodePageFontFamily(int codePage) {
    switch (codePage) {
    case 932:
        return QStringLiteral("Noto Sans CJK JP");
    case 936:
        return QStringLiteral("Noto Sans CJK SC");
    case 950:
        return QStringLiteral("Noto Sans CJK TC");
    default:
        return QString();
    }
}

QString CodePageMonoFamily(int codePage) {
    switch (codePage) {
    case 932:
        return QStringLiteral("Noto Sans Mono CJK JP");
    case 936:
        return QStringLiteral("Noto Sans Mono CJK SC");
    case 950:
        return QStringLiteral("Noto Sans Mono CJK TC");
    default:
        return QString();
    }
}

void UseStationCodePageFont() {
    // The application's own families, as they were before any language added one.
    static const QStringList own = QGuiApplication::font().families();
    // Starting from the saved families, not the current font's, makes a switch from 932 to 936
    // replace the Japanese family; otherwise each switch would add one more.
    QStringList families = own;
    if (const QString cjk = CodePageFontFamily(StationCodePage()); !cjk.isEmpty())
        families.append(cjk);
    QFont font = QGuiApplication::font();
    if (font.families() == families)
        return;
    font.setFamilies(families);
    QGuiApplication::setFont(font);
}

QString RefusedCharactersText(std::string_view refusedUtf8) {
    return QString::fromStdString(RefusedCharactersMessage(refusedUtf8));
}

QValidator::State StationBytesValidator::validate(QString& input, int&) const {
    const std::string utf8 = input.toStdString();
    // Tested before the length, because the conversion below would turn such a character into "?"
    // and let it pass.
    if (const std::string refused = UnencodableInStation(utf8); !refused.empty()) {
        if (onRefused_)
            onRefused_(RefusedCharactersText(refused));
        return Invalid;
    }
    // Bytes count, not characters: with a capacity of 5, three double-byte characters need 6 and
    // are refused.
    if (static_cast<int>(Utf8ToStation(utf8).size()) <= capacity_)
        return Acceptable;
    if (onRefused_ && !caption_.isEmpty())
        onRefused_(QString::fromStdString(MoreThanFieldMessage(caption_.toStdString(), capacity_)));
    return Invalid;
}

} // namespace korv::ui
