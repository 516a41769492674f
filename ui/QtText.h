// The widget boundary of texts: station bytes (the station's code page) to QString and back.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace korv::ui {

QString StationText(std::string_view bytes);
// Typed text in the station's code page; a character the code page lacks becomes "?".
std::string ToStation(const QString& text);

} // namespace korv::ui
