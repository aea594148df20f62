// The logging category of the dBase engine.
#include "dbaselog.h"

Q_LOGGING_CATEGORY(lcDbase, "darni.dbase")
