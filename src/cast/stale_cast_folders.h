#pragma once
// Folders that earlier runs left in the temporary folder.
#include <QString>

namespace vindrel::cast {

inline constexpr auto kCastFolderPrefix = "vindrel_cast_";

// Deletes the folders directly in root whose name starts with the prefix,
// that are real folders (never a symbolic link, whose target may belong to
// anyone) and that belong to the current user. Failures end it quietly.
void cleanStaleCastFolders(const QString& root);

} // namespace vindrel::cast
