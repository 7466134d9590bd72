#pragma once

// A layout with five regions: north and south items span the full width,
// west and east items the height between them, and one centre item takes the
// rest. The main window puts its sidebar west and its pages in the centre.

#include <QLayout>
#include <QList>

class BorderLayout : public QLayout
{
public:
    enum Position { West, North, South, East, Center };

    explicit BorderLayout(QWidget *parent, int spacing = -1);
    explicit BorderLayout(int spacing = -1);
    ~BorderLayout() override;

    void addItem(QLayoutItem *item) override;
    void addWidget(QWidget *widget, Position position);
    void add(QLayoutItem *item, Position position);

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct ItemWrapper
    {
        QLayoutItem *item;
        Position position;
    };

    enum SizeType { MinimumSize, SizeHint };
    QSize regionSize(SizeType sizeType) const;

    QList<ItemWrapper> m_items;
};
