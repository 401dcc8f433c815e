// Whether a file the user names for output may be replaced by a new one. Writing goes through a
// temporary file renamed over the target, which would put a regular file in the place of a
// device, a FIFO or a directory (or of whatever a link leads to): only a regular file, or
// nothing yet, is ever replaced.
#pragma once

#include <QString>

namespace platform {

// Empty when the path may be written; otherwise why not, naming the path.
QString ReplaceableFileProblem(const QString& path);

}  // namespace platform
