/*
 * Works out the name and kind of a resized logo copy and keeps width, height and percentage in
 * proportion to the measured source. A setter clamps its value, stores it if it differs and runs
 * its change rule, which sets the other fields in turn. The exchange ends when a field already
 * holds the value given to it.
 */
#include "LogoResize.h"

#include <algorithm>
#include <cmath>

namespace korv::billing {

namespace {

int RoundEven(double v) {
    return static_cast<int>(std::nearbyint(v)); // default rounding mode: halves to even
}

std::string Upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

} // namespace

// For example "logo.jpg" loses ".jpg" and becomes "logo(strech).jpg".
std::string StretchTargetName(std::string_view source) {
    std::string name(source);
    for (std::string_view ext : {".JPG", ".jpg", ".BMP", ".bmp"}) {
        for (size_t at = name.find(ext); at != std::string::npos; at = name.find(ext, at))
            name.erase(at, ext.size());
    }
    const size_t tail = std::min<size_t>(4, source.size());
    return name + "(strech)" + std::string(source.substr(source.size() - tail));
}

// Just the last four characters count, so "logo.jpeg" gives Other.
LogoKind LogoKindOf(std::string_view source) {
    if (source.size() < 4)
        return LogoKind::Other;
    const std::string ext = Upper(source.substr(source.size() - 4));
    if (ext == ".JPG")
        return LogoKind::Jpeg;
    if (ext == ".BMP")
        return LogoKind::Bitmap;
    return LogoKind::Other;
}

// The source sides are stored before the fields are set because the rules divide by them and
// return while either is 0.
void TLogoSizeFields::SetSource(int width, int height) {
    sourceWidth_ = std::max(0, width);
    sourceHeight_ = std::max(0, height);
    SetWidth(width);
    SetHeight(height);
}

void TLogoSizeFields::SetWidth(int v) {
    v = std::max(v, kMinimumSide);
    if (v == width_)
        return;
    width_ = v;
    WidthChanged();
}

void TLogoSizeFields::SetHeight(int v) {
    v = std::max(v, kMinimumSide);
    if (v == height_)
        return;
    height_ = v;
    HeightChanged();
}

void TLogoSizeFields::SetPercent(int v) {
    v = std::clamp(v, 0, kMaximumPercent);
    if (v == percent_)
        return;
    percent_ = v;
    PercentChanged();
}

// With a 400 x 20 source, width 100 asks for height 5, which is raised to 10; the height rule then
// widens to 200, and the percentage becomes 50.
void TLogoSizeFields::WidthChanged() {
    if (sourceWidth_ == 0 || sourceHeight_ == 0 || depth_ > 8)
        return;
    ++depth_;
    SetHeight(RoundEven(static_cast<double>(width_) * sourceHeight_ / sourceWidth_));
    if (!percentDriven_)
        SetPercent(RoundEven(static_cast<double>(height_) / sourceHeight_ * 100));
    percentDriven_ = false;
    targetStale_ = true;
    --depth_;
}

void TLogoSizeFields::HeightChanged() {
    if (sourceWidth_ == 0 || sourceHeight_ == 0 || depth_ > 8)
        return;
    ++depth_;
    SetWidth(RoundEven(static_cast<double>(height_) * sourceWidth_ / sourceHeight_));
    --depth_;
}

void TLogoSizeFields::PercentChanged() {
    if (sourceWidth_ == 0 || sourceHeight_ == 0 || depth_ > 8)
        return;
    ++depth_;
    // Tells the width rule that the percentage is the cause, so it isn't recomputed from the
    // rounded height.
    percentDriven_ = true;
    SetWidth(RoundEven(percent_ / 100.0 * sourceWidth_));
    --depth_;
}

std::string SizeText(int width, int height) {
    if (width <= 0 || height <= 0)
        return "(? , ?)";
    return "(" + std::to_string(width) + " , " + std::to_string(height) + ")";
}

} // namespace korv::billing
