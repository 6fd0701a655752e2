#pragma once

#include "platform/Services.h"

#include <QByteArray>
#include <QString>

namespace quillo {

// The bundle information installed beside the executable: PREFIX/share/quillo/bundle.json
// for PREFIX/bin/quillo. Its presence alone makes the running program a bundle.
platform::BundleInfo readInstalledBundleInfo();

// The same, for an executable living in executableDir.
platform::BundleInfo readInstalledBundleInfo(const QString& executableDir);
// The folder as the file system names it: any bytes, UTF-8 or not.
platform::BundleInfo readInstalledBundleInfo(const QByteArray& executableDir);

// The running executable's path as the file system names it (no application object
// needed). A path that is not UTF-8 has no exact QString form, so it is kept as bytes.
QByteArray runningExecutablePath();

} // namespace quillo
