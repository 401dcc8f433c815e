// Where the one-copy lock and socket live: a folder that only this user can reach, so that no
// other local user can hold the lock or answer on the socket in the user's place.
#pragma once

#include <QString>

struct InstanceDirectory
{
    QString path;
    QString problem;  // why no folder could be used; empty when `path` is usable
};

// Empty when `path` is a folder (not a link to one) owned by this user, usable by them and closed
// to everyone else; otherwise what is wrong with it, as a phrase ("belongs to another user").
QString PrivateDirectoryProblem(const QString& path);
// Makes `path` (mode 0700) when it is missing, then checks it as above.
QString MakePrivateDirectory(const QString& path);
// XDG_RUNTIME_DIR (`runtimeDirectory`) when it is such a folder; otherwise `temporaryDirectory`/
// velmora-<uid>, made when missing.
InstanceDirectory ChooseInstanceDirectory(const QString& runtimeDirectory, const QString& temporaryDirectory);
// The message for a folder that cannot be used.
QString InstanceDirectoryMessage(const InstanceDirectory& directory);
