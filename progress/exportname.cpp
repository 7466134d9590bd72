/*
 * Walks the text once to replace unwanted characters, then strips, trims and cuts: "A/B:1" becomes
 * "A_B_1".
 */
#include "exportname.h"

QString safeNamePart(QString text)
{
    static const QString bad = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : text) {
        if (bad.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    while (text.startsWith(QLatin1Char('.')))
        text.remove(0, 1);
    return text.trimmed().left(100);
}
