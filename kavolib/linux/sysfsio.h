// Access to sysfs attribute files: a text attribute read whole and trimmed, a directory's entries,
// a link resolved, a text written. Every path is absolute; the backend joins them to its root.
// Virtual so that tests can make chosen reads or writes fail the way the kernel makes them fail.
#pragma once

#include <QString>
#include <QStringList>

namespace kavo::linux_fc {

struct SysfsText
{
    enum class State {
        Ok,          // text holds the attribute, trimmed of the kernel's newline and spaces
        Missing,     // no such attribute: the driver does not offer it
        Unreadable,  // it exists but the read failed (EIO, ENOENT from a show routine), or it is no
                     // attribute: not a regular file, or longer than a page
    };
    State state = State::Missing;
    QString text;

    bool ok() const { return state == State::Ok; }
};

class SysfsIo
{
public:
    virtual ~SysfsIo() = default;

    virtual SysfsText read(const QString& path) const;
    // The names in a directory, sorted, without . and ..; empty when it is missing.
    virtual QStringList entries(const QString& directory) const;
    // The path with every link resolved; empty when it does not exist.
    virtual QString resolve(const QString& path) const;
    virtual bool exists(const QString& path) const;
    // Writes text in one write(2); 0 on success, else the errno of the open or the write.
    virtual int write(const QString& path, const QByteArray& text) const;
};

}  // namespace kavo::linux_fc
