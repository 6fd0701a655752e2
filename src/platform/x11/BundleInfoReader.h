#pragma once

#include "platform/Services.h"

#include <QString>

namespace quillo {

// The bundle information installed beside the executable: PREFIX/share/quillo/bundle.json
// for PREFIX/bin/quillo. Its presence alone makes the running program a bundle.
platform::BundleInfo readInstalledBundleInfo();

// The same, for an executable living in executableDir.
platform::BundleInfo readInstalledBundleInfo(const QString& executableDir);

} // namespace quillo
