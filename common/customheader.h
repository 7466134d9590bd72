#pragma once

// A table header that shows a small "X" button on the section under the
// mouse. Clicking it asks the owner to remove that column (horizontal
// header) or row (vertical header). The last section, the totals, is never
// offered for removal, and neither is the only section.

#include <QHeaderView>

class QPushButton;

class CustomHeader : public QHeaderView
{
    Q_OBJECT
public:
    CustomHeader(Qt::Orientation orientation, QWidget *parent = nullptr);

    int hoveredSection() const { return m_hoveredSection; }
    QPushButton *removeButton() const { return m_removeButton; }

signals:
    void removeColumn(int logicalIndex);
    void removeRow(int logicalIndex);

public slots:
    void handleButtonClick();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    QPushButton *m_removeButton = nullptr;
    int m_hoveredSection = -1;
};
