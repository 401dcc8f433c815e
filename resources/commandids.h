// Ids of the commands of menu 128 and toolbar 128, and of the resources of the main window.
#pragma once

namespace ids {

inline constexpr unsigned IDR_MAINFRAME = 128;  // menu, accelerators, toolbar, icon and title

inline constexpr unsigned ID_APP_EXIT = 32771;
inline constexpr unsigned ID_VIEW_SORT_BY_HOST = 32772;
inline constexpr unsigned ID_VIEW_SORT_BY_FABRIC = 32773;
inline constexpr unsigned ID_VIEW_LOCAL_ONLY = 32774;
inline constexpr unsigned ID_VIEW_REDISCOVER = 32775;
inline constexpr unsigned ID_ADAPTER_RESET = 32776;
inline constexpr unsigned ID_HELP_CONTENTS = 32777;
inline constexpr unsigned ID_HELP_ABOUT = 57664;
inline constexpr unsigned ID_VIEW_TOOLBAR_BAR = 59392;  // also the toolbar's control id
inline constexpr unsigned ID_VIEW_STATUS_BAR_BAR = 59393;  // also the status bar's control id

inline constexpr unsigned IDC_SPLITTER_FIRST_PANE = 59648;

}  // namespace ids
