#pragma once

// Asks for one value of a quick search and gives it back as search text:
// a bundle number ("@5") or a date range ("2026-11-14@2026-12-14"). Run it
// with exec() and read resultText only after an acceptance. It stores nothing.

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QVBoxLayout;

class SearchInputDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode { BundleNumber = 0, DateRange = 1 }; // any other value: date range

    explicit SearchInputDialog(int mode, QWidget *parent = nullptr);

    // Bundle number: "@" + the input without surrounding blanks. Date range:
    // start "@" end, both "yyyy-MM-dd", in the order the user chose them.
    QString resultText() const;

private:
    void setupBundleInput(QVBoxLayout *layout);
    void setupDateRange(QVBoxLayout *layout);

    int m_mode;
    QLineEdit *m_bundleEdit = nullptr;
    QDateEdit *m_startDate = nullptr;
    QDateEdit *m_endDate = nullptr;
};
