#include "numerictablewidgetitem.h"

double NumericTableWidgetItem::numericValue(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // "nan" and "inf" parse as numbers but have no place in an ordering.
    return ok && qIsFinite(value) ? value : 0.0;
}

bool NumericTableWidgetItem::operator<(const QTableWidgetItem &other) const
{
    return numericValue(text()) < numericValue(other.text());
}
