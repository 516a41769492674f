#include "ui/QtText.h"

#include "store/base/CodePage.h"

namespace korv::ui {

QString StationText(std::string_view bytes) {
    return QString::fromStdString(StationToUtf8(bytes));
}

std::string ToStation(const QString& text) {
    return Utf8ToStation(text.toStdString());
}

} // namespace korv::ui
