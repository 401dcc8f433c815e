// Menu 128 of the main window as data: the popups in order, each with its items (id 0 is a
// separator). Texts carry their mnemonics.
#pragma once

#include <span>

namespace menus {

struct MenuItem
{
    unsigned id;  // 0: separator
    const char* text;
};

struct MenuPopup
{
    const char* text;
    std::span<const MenuItem> items;
};

// The popups of menu 128, left to right.
std::span<const MenuPopup> MainMenu();

}  // namespace menus
