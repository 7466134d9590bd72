#pragma once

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
};
