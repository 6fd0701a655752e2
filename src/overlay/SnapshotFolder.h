#pragma once

#include <QDateTime>
#include <QString>

namespace quillo {

// The Pictures folder as the desktop defines it, then "Quillo".
QString snapshotFolder();
// The folder as shown to the user: "~" for the home folder.
QString abbreviatedSnapshotFolder();
// "yyyy-MM-dd HH-mm-ss.png" in `folder`; never an existing name (" 2", " 3", ... before ".png").
QString uniqueSnapshotPath(const QString& folder, const QDateTime& when);
// What the user is told when a snapshot could not be written to `folder`, and why.
QString snapshotNotSavedMessage(const QString& folder, const QString& reason);

} // namespace quillo
