/*
 * Holds the main menu as constant tables, one array per popup, gathered in display order and
 * handed out as a span. The data is static, so the span and the texts stay valid for the whole
 * run.
 */
#include "resources/menu.h"

#include "resources/commandids.h"

namespace menus {
namespace {

constexpr MenuItem kFile[] = {
    {ids::ID_APP_EXIT, "E&xit"},
};
constexpr MenuItem kView[] = {
    {ids::ID_VIEW_TOOLBAR_BAR, "&Toolbar"},
    {ids::ID_VIEW_STATUS_BAR_BAR, "&Status Bar"},
    {0, ""},
    {ids::ID_VIEW_SORT_BY_HOST, "Sort by &Host Name"},
    {ids::ID_VIEW_SORT_BY_FABRIC, "Sort by &Fabric ID"},
    {0, ""},
    {ids::ID_VIEW_LOCAL_ONLY, "&Local HBAs Only"},
    {0, ""},
    {ids::ID_VIEW_REDISCOVER, "&Rediscover Adapters"},
};
constexpr MenuItem kAdapter[] = {
    {ids::ID_ADAPTER_RESET, "&Reset Adapter"},
};
constexpr MenuItem kHelp[] = {
    {ids::ID_HELP_CONTENTS, "&Contents"},
    {0, ""},
    {ids::ID_HELP_ABOUT, "&About Velmora"},
};

// Each span takes its length from its array, so a new item needs no count to be updated.
constexpr MenuPopup kMainMenu[] = {
    {"&File", kFile},
    {"&View", kView},
    {"&Adapter", kAdapter},
    {"&Help", kHelp},
};

}  // namespace

std::span<const MenuPopup> MainMenu()
{
    return kMainMenu;
}

}  // namespace menus
