#pragma once

#include <QString>

// Part of a suggested file name taken from outside (a style, an order
// number, a date): no folder separators, no characters a file system
// refuses, no control characters, no leading dots; trimmed and cut to 100
// characters.
QString safeNamePart(QString text);
