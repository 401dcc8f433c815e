// Helpers for the main window tests: settings in a temporary directory, the message boxes that
// would have been shown, and finding tree items by text.
#pragma once

#include "app/mainframe.h"
#include "model/hbatreectrl.h"
#include "pages/tabpage.h"
#include "platform/dialogs.h"
#include "platform/settings.h"

#include <QAction>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

// Settings of both scopes in a directory of their own, emptied.
class ScopedSettings
{
public:
    ScopedSettings()
    {
        platform::UseSettingsDirectories(m_dir.path() + "/user", m_dir.path() + "/system");
        platform::OpenSettingsKey()->clear();
    }

private:
    QTemporaryDir m_dir;
};

// Records each message box instead of showing it, answering OK.
class MessageBoxRecorder
{
public:
    MessageBoxRecorder()
        : m_hook([this](const platform::MessageBoxRequest& request) {
              m_shown.push_back(request);
              return QMessageBox::Ok;
          })
    {
    }
    const std::vector<platform::MessageBoxRequest>& Shown() const { return m_shown; }

private:
    std::vector<platform::MessageBoxRequest> m_shown;
    platform::ScopedMessageBoxHook m_hook;
};

inline HTREEITEM FindItem(const CHBATreeCtrl& tree, const QString& text, HTREEITEM from = nullptr)
{
    std::vector<HTREEITEM> pending{from ? from : tree.RootItem()};
    while (!pending.empty()) {
        const HTREEITEM item = pending.back();
        pending.pop_back();
        if (!item)
            continue;
        if (tree.ItemText(item) == text)
            return item;
        for (HTREEITEM child = tree.FirstChildItem(item); child; child = tree.NextSiblingItem(child))
            pending.push_back(child);
    }
    return nullptr;
}

inline QStringList ChildTexts(const CHBATreeCtrl& tree, HTREEITEM parent)
{
    QStringList texts;
    for (HTREEITEM child = tree.FirstChildItem(parent); child; child = tree.NextSiblingItem(child))
        texts << tree.ItemText(child);
    return texts;
}

inline QStringList TabTexts(const CTabbedWnd& pages)
{
    QStringList texts;
    for (int i = 0; i < pages.PageCount(); ++i)
        texts << pages.Page(i)->windowTitle();
    return texts;
}

// Runs a command as a click would: false, and nothing runs, when it is disabled.
inline bool Trigger(CMainFrame& frame, unsigned commandId)
{
    frame.UpdateCommandUI();
    QAction* action = frame.Action(commandId);
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}
