// The display boundary of texts: station bytes (the station's code page) to QString and back, and
// the fonts that draw the characters of the double-byte code pages.
#pragma once

#include "store/base/ShortString.h"

#include <QString>
#include <QValidator>

#include <functional>
#include <string>
#include <string_view>

namespace korv::ui {

QString StationText(std::string_view bytes);
// A record's short text.
template <int N> QString StationText(const ShortString<N>& text) {
    return StationText(text.view());
}
// Typed text in the station's code page; a character the code page lacks becomes "?" (the edits
// held by StationBytesValidator never give one).
std::string ToStation(const QString& text);

// The family that draws the characters of a double-byte code page in its language's forms (932
// Japanese, 936 simplified and 950 traditional Chinese; fonts-noto-cjk); empty for the others, whose
// characters the usual faces hold.
QString CodePageFontFamily(int codePage);
// Its fixed-pitch face, where a double-byte character is as wide as two single-byte ones, so that
// fixed-pitch lines counted in bytes keep their columns; empty for the other code pages.
QString CodePageMonoFamily(int codePage);
// The application's font with the family of the station's code page after its own, so that a
// character the first face lacks is drawn in the language's forms; the first face alone in a
// single-byte code page. Done again at each language switch.
// REQUIRES: a QGuiApplication exists.
void UseStationCodePageFont();

// The refusal of typed characters the station's code page cannot hold (`refusedUtf8`, as
// UnencodableInStation gives them), naming them, in the station's language.
QString RefusedCharactersText(std::string_view refusedUtf8);

// Holds a line edit's text to `capacity` bytes of the station's code page, as the field it is stored
// in counts them: an edit that would pass it is refused, so a double-byte name is never cut on save.
// An edit that brings a character the code page cannot hold is refused too (it would be stored as
// "?"), and `onRefused` (when set) receives RefusedCharactersText for it. With a `caption`, an edit
// refused for its length tells `onRefused` the field's capacity under that name as well.
class StationBytesValidator final : public QValidator {
public:
    StationBytesValidator(int capacity, QObject* parent, std::function<void(const QString&)> onRefused = {},
                          QString caption = {})
        : QValidator(parent), capacity_(capacity), onRefused_(std::move(onRefused)), caption_(std::move(caption)) {}
    State validate(QString& input, int& position) const override;

private:
    int capacity_;
    std::function<void(const QString&)> onRefused_;
    QString caption_;
};

} // namespace korv::ui
