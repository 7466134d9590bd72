#pragma once

#include <QString>
#include <QTableWidget>

// Columns of the cutting form's bundle table, shared by the form and the
// objects that read and change its rows.
struct CutFormColumns
{
    enum Column {
        COL_BUNDLE = 0, // bundle number, with the row's check box
        COL_SEQUENCE,
        COL_NUM, // quantity; the record's _id under Qt::UserRole
        COL_SIZE,
        COL_COLOUR,
        COL_LOSS,
        COL_PRINTED,
        COL_WORK,
        COL_BATCH,
        COL_DATE,
        COL_DES,
        COL_COUNT
    };

    // The first batch number on the page shown ("0" when no row has one),
    // as the user sees it: the export's file name and the cutting-work
    // registration both name the page by it.
    static QString firstBatchShown(const QTableWidget *table)
    {
        for (int r = 0; r < table->rowCount(); ++r) {
            const QTableWidgetItem *item = table->item(r, COL_BATCH);
            if (item && !item->text().isEmpty())
                return item->text();
        }
        return QStringLiteral("0");
    }
};
