#pragma once

#include <QString>

// Where the About box points to. Each link's text is its address without the
// scheme.
namespace AboutLinks
{
inline constexpr char supportPage[] = "https://quentara.com/support";
inline constexpr char hidapiRepository[] = "https://github.com/libusb/hidapi";
inline constexpr char iconThemeRepository[] = "https://gitlab.gnome.org/GNOME/adwaita-icon-theme";
} // namespace AboutLinks

// Rich text of the About box, in the current interface language.
QString aboutText();
