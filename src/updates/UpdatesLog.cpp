#include "UpdatesLog.h"

// Quiet by default: failed background checks are routine (offline laptops).
Q_LOGGING_CATEGORY(lcUpdates, "quillo.updates", QtWarningMsg)
