/*
 * Defines the logging category lcPrint, whose messages carry the name tess.print.
 */
#include "printlog.h"

Q_LOGGING_CATEGORY(lcPrint, "tess.print")
