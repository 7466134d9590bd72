#pragma once

// The order table of both order lists, the order list page and the home list
// of recent orders: its columns, the fill from a list reply, the empty row,
// the cell tooltips, the row menu and every row action. A page owns one,
// places table() in its layout and says through Options where the two lists
// differ; the requests, paging and reloads stay the page's own.

#include "orderrowactions.h"

#include <QColor>
#include <QMenu>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QJsonArray;
class QTableWidget;
class QWidget;

class OrderTable : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // The order list shows "客户" after "比例"; the home list does not.
        bool customerColumn = false;
        QString emptyText;
        // Chunk colour of a bar below 100 % (100 % is always green).
        QColor runningProgress;
        // Rows of one fixed height, which a page of thousands of rows needs;
        // otherwise they are fitted to their contents after each fill.
        bool fixedRowHeight = false;

        // The menu's first entry ("首页" / "刷新") and what it runs.
        QString firstEntry;
        std::function<void()> onFirstEntry;
        // The delete entry ("删除订单" / "删除记录") and what it runs.
        QString deleteEntry;
        std::function<void()> onDelete;
        // "打印菲票" right after "复制订单" instead of after "刷新进度".
        bool printAfterCopy = false;
        // The favourite entry. favoriteRemoved runs when an order has left
        // the favourites, or may have (an unknown outcome), and returns true
        // when the page reads its rows again.
        bool favorites = false;
        std::function<bool()> favoriteRemoved;
        // Confirmations of the two registration toggles, which differ
        // between the lists (the order and cutting toggles do not).
        OrderRowActions::ToggleTexts lockRegisterTexts;
        OrderRowActions::ToggleTexts stopRegisterTexts;

        // The page's reload after a row action that the service took, and
        // after a window of the order closed with other figures.
        std::function<void()> reload;
        std::function<void()> reloadAfterWindow;
        // Labels the rows after a fill (while repainting is still off); the
        // header numbers them from 1 when it is not set.
        std::function<void()> numberRows;
    };

    // The table is created as a child of page, named "tableWidget"; page is
    // also the parent of every box and window a row action opens.
    OrderTable(const Options &options, QWidget *page);

    QTableWidget *table() const { return m_table; }
    int columnCount() const { return m_columnCount; }
    int lockColumn() const { return m_columnCount - 2; }
    int progressColumn() const { return m_columnCount - 1; }

    // Replaces the rows with these orders, in one repaint; the empty row
    // when there are none.
    void fill(const QJsonArray &orders);
    // One row across all columns with the empty text; the table is disabled
    // and its row numbers hidden while it shows.
    void showEmptyRow();
    bool showingOrders() const { return m_showingOrders; }
    // The row of an order by its id, or -1: rows move when a list reply
    // arrives while a request is out.
    int rowOfOrder(const QString &orderId) const;

    QMenu rowMenu;
    QAction *lockOrderAction = nullptr;
    QAction *lockCuttingAction = nullptr;
    QAction *lockRegisterAction = nullptr;
    QAction *stopRegisterAction = nullptr;
    QAction *lockAllAction = nullptr;
    QAction *unlockAllAction = nullptr;
    QAction *favoriteAction = nullptr; // null without Options::favorites

public slots:
    void tableContextMenuRequested(const QPoint &pos);
    void updateLockMenuText(int row);
    void updateFavoriteMenuText(int row);
    void toggleFavoriteOrder();

    void tableEditRow();
    void additionAdd();
    void dashboardRow();
    void showZgyManager();
    void showProgress();
    void tableCutRow();
    void tablePrintQrcode();

    void toggleLockOrder();
    void toggleLockCutting();
    void toggleLockRegister();
    void toggleStopRegister();
    void lockAll();
    void unlockAll();
    void setOrderComplete();
    void refreshOrderProgress();

    void tableCopyQrcode();
    void tableShowQrcode();
    void tableSaleQrcode();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpTable();
    void buildRowMenu();
    void fillRows(const QJsonArray &orders);
    void toggle(OrderRowActions::LockFlag flag);
    void reload();
    void reloadAfterWindow();

    Options m_options;
    QWidget *m_page = nullptr;
    QTableWidget *m_table = nullptr;
    int m_columnCount = 0;
    bool m_showingOrders = false;
};
