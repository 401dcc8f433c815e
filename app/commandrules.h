// When the main window's commands are enabled and checked, from the state they depend on. The
// menu items and the toolbar buttons both follow these rules.
#pragma once

#include <optional>

struct CommandState
{
    bool discovering = false;   // a pass runs, or Rediscover Adapters is about to start one
    bool sortByHost = true;
    bool localOnly = false;
    int selectedKind = 0;       // kind of the selected element; 0 when none
    bool aboutAvailable = false;
    bool toolBarVisible = true;
    bool statusBarVisible = true;
};

bool IsCommandEnabled(unsigned commandId, const CommandState& state);
// The check mark of a command that carries one; nothing for the others.
std::optional<bool> CommandCheck(unsigned commandId, const CommandState& state);
