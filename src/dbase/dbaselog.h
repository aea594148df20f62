// The logging category of the dBase engine: files that are no table, counts read otherwise than stored,
// appends cut back, index files set aside.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDbase)
