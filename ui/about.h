#pragma once

#include <QString>

// Where the About box points to. Each link's text is its address without the
// scheme.
namespace AboutLinks
{
inline constexpr char supportPage[] = "https://quentara.com/support";
inline constexpr char hidapiRepository[] = "https://github.com/libusb/hidapi";
// The tool-bar icons are glyphs of the embedded Material Icons font.
inline constexpr char iconFontRepository[] = "https://github.com/google/material-design-icons";
} // namespace AboutLinks

// Rich text of the About box, in the current interface language.
QString aboutText();
