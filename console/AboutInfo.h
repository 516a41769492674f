// What the About window shows: the maker's details and links, and its caption. (Showing it reloads the
// configuration from the company file: MainWindowModel::ReloadConfiguration.)
#pragma once

#include <string>
#include <string_view>

namespace korv {

inline constexpr char kMakerName[] = "Velt Inc.";
inline constexpr char kMakerAddress[] = "100 Example Street, Springfield";
inline constexpr char kMakerTelephone[] = "Tel. +1 555 0100";
inline constexpr char kMakerWebAddress[] = "https://www.velt.example/";
inline constexpr char kMakerMailAddress[] = "support@velt.example";

struct TAboutInfo {
    std::string caption; // station bytes
};

// The window's caption (TxtAboutKorvane).
TAboutInfo PrepareAboutWindow();
// "mailto:" and the maker's mail address.
std::string MakerMailLink();

} // namespace korv
