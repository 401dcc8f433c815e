// The modal dialogs the program asks the user with: a message box and a file-open dialog. Both go
// through hooks that tests replace, so that no test waits for a person to click.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace platform {

struct MessageBoxRequest
{
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

struct OpenFileRequest
{
    QString title;
    QString directory;  // empty: the dialog's own starting directory
    QStringList nameFilters;  // "Label (*.a *.b)", the first one selected
};

// Returns the button the user chose.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const MessageBoxRequest& request);
// The chosen file's full path; empty when the user cancels.
QString GetOpenFileName(QWidget* parent, const OpenFileRequest& request);

using MessageBoxHook = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;
using OpenFileHook = std::function<QString(const OpenFileRequest&)>;

// Replaces the real dialog while alive (tests).
class ScopedMessageBoxHook
{
public:
    explicit ScopedMessageBoxHook(MessageBoxHook hook);
    ~ScopedMessageBoxHook();
    ScopedMessageBoxHook(const ScopedMessageBoxHook&) = delete;
    ScopedMessageBoxHook& operator=(const ScopedMessageBoxHook&) = delete;
};

class ScopedOpenFileHook
{
public:
    explicit ScopedOpenFileHook(OpenFileHook hook);
    ~ScopedOpenFileHook();
    ScopedOpenFileHook(const ScopedOpenFileHook&) = delete;
    ScopedOpenFileHook& operator=(const ScopedOpenFileHook&) = delete;
};

}  // namespace platform
