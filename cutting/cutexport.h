#pragma once

// "导出保存" of the cutting form: the page of bundles shown, written as a
// CSV file the user names.

#include "cutformcolumns.h"

#include <QString>

#include <functional>

class QTableWidget;
class QWidget;

// The proposed name of the bundle table's CSV file: style, order number and
// batch, with every character a file name may not hold replaced by "_".
QString cutSheetFileName(const QString &style, const QString &orderid, const QString &batch);

class CutListExport : public CutFormColumns
{
public:
    // What the export needs of the form.
    struct Host
    {
        QWidget *window = nullptr; // parent of the dialogs and boxes
        QTableWidget *table = nullptr; // the page of bundles shown
        QString style;
        QString orderid;
        std::function<bool()> showingRows; // false while the table shows its empty row
    };

    explicit CutListExport(Host host);

    // Asks for the file (in the folder used last) and writes the table as shown.
    void save();

private:
    Host m_host;
};
