#pragma once

// The choice behind the cutting form's "打印菲票二维码": which of the order's
// bundles get labels (all, the unprinted ones, a range of bundle numbers or
// the rows checked on the current page). The choice is remembered under
// PRINT/QRCODE_TYPE (and the range under PRINT/QRCODE_FROM, PRINT/QRCODE_TO).
//
//     LabelPrintChoiceDialog choice(total, printed, unprinted, checkedIds, this);
//     if (choice.exec() == QDialog::Accepted) { ... choice.choice() ... }
//
// The same dialog chooses the bundles of "打印裁床单" (Mode CutSheet): no
// "unprinted" choice, remembered under PRINT/CUTSHEET_*.

#include <QDialog>
#include <QString>
#include <QStringList>

class QRadioButton;
class QSpinBox;

class LabelPrintChoiceDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode { Labels, CutSheet };

    // checkedIds: record ids of the rows checked on the form's current page,
    // in table order.
    LabelPrintChoiceDialog(
        int total, int printed, int unprinted, QStringList checkedIds, QWidget *parent, Mode mode = Labels);

    // "all", "unprinted", "range" or "selected"; valid once accepted.
    QString choice() const { return m_choice; }
    // The checked ids for "selected", else empty.
    QStringList selectedIds() const { return m_choice == QLatin1String("selected") ? m_checkedIds : QStringList(); }
    // The range for "range", else 0 and 0.
    int bundleStart() const;
    int bundleEnd() const;

private:
    void onStart();

    QString key(const char *name) const;

    Mode m_mode = Labels;
    QStringList m_checkedIds;
    QString m_choice;
    QRadioButton *m_all = nullptr;
    QRadioButton *m_unprinted = nullptr;
    QRadioButton *m_range = nullptr;
    QRadioButton *m_selected = nullptr;
    QSpinBox *m_from = nullptr;
    QSpinBox *m_to = nullptr;
};
