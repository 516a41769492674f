// The rules of the logo resize window, without widgets: the stretched copy's name and the three
// linked size fields (width, height, percentage) that keep the picture's proportions.
#pragma once

#include <string>
#include <string_view>

namespace korv::billing {

// The stretched copy of `source`: every ".JPG", ".jpg", ".BMP" and ".bmp" removed (in that order),
// then "(strech)" and the last four characters of the source (the whole name when shorter).
std::string StretchTargetName(std::string_view source);

// The picture kind the copy is made as, from the source's extension in any letter case.
enum class LogoKind { Jpeg, Bitmap, Other };
LogoKind LogoKindOf(std::string_view source);

// The window's three size fields and their change rules. A field set to the value it holds runs no
// rule; rounding is to the nearest whole number, halves to the even one. Nothing changes while no
// source has been measured.
class TLogoSizeFields {
public:
    static constexpr int kMinimumSide = 10;
    static constexpr int kMaximumPercent = 999;

    // Measures the source: width and height fields take its size (their rules run).
    void SetSource(int width, int height);

    void SetWidth(int width);
    void SetHeight(int height);
    void SetPercent(int percent);

    int sourceWidth() const { return sourceWidth_; }
    int sourceHeight() const { return sourceHeight_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int percent() const { return percent_; }
    // Set by the width rule: the target picture shown is no longer the current size.
    bool targetStale() const { return targetStale_; }
    void ClearTargetStale() { targetStale_ = false; }

private:
    void WidthChanged();
    void HeightChanged();
    void PercentChanged();
    void StoreWidth(int v);
    void StoreHeight(int v);
    void StorePercent(int v);

    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int width_ = 800;
    int height_ = 600;
    int percent_ = 100;
    bool percentDriven_ = false;
    bool targetStale_ = false;
    int depth_ = 0; // the rules call each other; they settle within a few steps
};

// "(w , h)" as the size labels show it; "(? , ?)" before a size is known.
std::string SizeText(int width, int height);

} // namespace korv::billing
