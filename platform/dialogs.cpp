/*
 * Shows the modal dialogs, or returns a hook's answer without creating a widget when one is
 * installed. Each hook is a function-local static shared by the show function and the scoped class
 * that sets it.
 */
#include "platform/dialogs.h"

#include <QFileDialog>

namespace platform {

namespace {

// Used on the GUI thread only, as the dialogs are.
MessageBoxHook& MessageHook()
{
    static MessageBoxHook hook;
    return hook;
}

OpenFileHook& FileHook()
{
    static OpenFileHook hook;
    return hook;
}

}  // namespace

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const MessageBoxRequest& request)
{
    // An empty std::function tests false, which selects the real dialog.
    if (MessageHook())
        return MessageHook()(request);
    QMessageBox box(request.icon, request.caption, request.text, request.buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString GetOpenFileName(QWidget* parent, const OpenFileRequest& request)
{
    if (FileHook())
        return FileHook()(request);
    QFileDialog dialog(parent, request.title, request.directory);
    // AnyFile also accepts a name that does not exist, so a returned path does not prove there is
    // a file.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(request.nameFilters);
    // The labels already name their patterns.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

ScopedMessageBoxHook::ScopedMessageBoxHook(MessageBoxHook hook)
{
    MessageHook() = std::move(hook);
}

ScopedMessageBoxHook::~ScopedMessageBoxHook()
{
    // Empties the hook and does not bring back an earlier one, so after nested scopes the inner
    // end already restores the real dialog.
    MessageHook() = nullptr;
}

ScopedOpenFileHook::ScopedOpenFileHook(OpenFileHook hook)
{
    FileHook() = std::move(hook);
}

ScopedOpenFileHook::~ScopedOpenFileHook()
{
    FileHook() = nullptr;
}

}  // namespace platform
