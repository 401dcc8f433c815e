/*
 * Two pure functions map a command id and a CommandState to an answer. They keep nothing between
 * calls, so a changed state shows only when the caller asks again.
 */
#include "app/commandrules.h"

#include "model/element.h"
#include "resources/commandids.h"

bool IsCommandEnabled(unsigned commandId, const CommandState& state)
{
    switch (commandId) {
    case ids::ID_VIEW_SORT_BY_HOST:
    case ids::ID_VIEW_SORT_BY_FABRIC:
    case ids::ID_VIEW_LOCAL_ONLY:
    case ids::ID_VIEW_REDISCOVER:
        return !state.discovering;
    case ids::ID_ADAPTER_RESET:
        // Whether or not discovery runs.
        return state.selectedKind == kindAdapter;
    case ids::ID_HELP_ABOUT:
        return state.aboutAvailable;
    // Ids not listed stay enabled, so a new command needs a case only if something can disable it.
    default:
        return true;
    }
}

std::optional<bool> CommandCheck(unsigned commandId, const CommandState& state)
{
    switch (commandId) {
    case ids::ID_VIEW_SORT_BY_HOST:
        return state.sortByHost;
    case ids::ID_VIEW_SORT_BY_FABRIC:
        // Reads the same flag as the host case, so exactly one of the two groupings is checked.
        return !state.sortByHost;
    case ids::ID_VIEW_LOCAL_ONLY:
        return state.localOnly;
    case ids::ID_VIEW_TOOLBAR_BAR:
        return state.toolBarVisible;
    case ids::ID_VIEW_STATUS_BAR_BAR:
        return state.statusBarVisible;
    default:
        // Differs from false: CMainFrame::CreateAction makes an action checkable only when there
        // is a value.
        return std::nullopt;
    }
}
