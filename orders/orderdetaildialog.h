#pragma once

// "客户下单明细": the colour x size quantities a customer ordered. Sizes and
// colours come from two preset lists kept in the settings ("PRESET/SIZE",
// "PRESET/COLOUR"); quantities are typed into the grid. On "确认保存" the
// dialog hands back the quantity table (the order's "ordertabledata"), the
// ratio text ("content") and the grand total ("num").

#include <QDialog>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidget;
class QuantityGrid;

// The largest order quantity the order form accepts.
constexpr qint64 maxOrderQuantity = 999999999;

// The quantity table and ratio text for the given names and quantities
// (quantities[colour][size]).
struct OrderDetail
{
    QJsonArray table;
    QString ratioText;
    qint64 total = 0;
};
OrderDetail buildOrderDetail(
    const QStringList &sizes, const QStringList &colours, const QVector<QVector<qint64>> &quantities);

class orderDetailDialog : public QDialog
{
    Q_OBJECT
public:
    orderDetailDialog(const QJsonArray &table, QWidget *parent = nullptr);

    // Results, valid after an accepted run.
    QJsonArray m_detailTable;
    QString m_ratioText;
    int m_totalNum = 0;

    QuantityGrid *grid() const { return m_grid; }

    static QString defaultSizes();
    static QString defaultColours();

public slots:
    void on_pushButton_cancel_clicked();
    void on_pushButton_save_clicked();
    void on_pushButton_close_clicked();
    void on_checkBox_rowCopy_toggled(bool checked);
    void on_checkBox_colCopy_toggled(bool checked);
    void on_pushButton_colourSet_clicked();
    void on_pushButton_sizeSet_clicked();
    void on_listWidget_preSize_itemDoubleClicked(QListWidgetItem *item);
    void on_listWidget_preColour_itemDoubleClicked(QListWidgetItem *item);

private:
    void buildForm();
    void loadTable(const QJsonArray &table);

    QGroupBox *groupBox = nullptr;
    QLabel *label_3 = nullptr;
    QListWidget *listWidget_preSize = nullptr;
    QPushButton *pushButton_sizeSet = nullptr;
    QGroupBox *groupBox_2 = nullptr;
    QListWidget *listWidget_preColour = nullptr;
    QPushButton *pushButton_colourSet = nullptr;
    QCheckBox *checkBox_rowCopy = nullptr;
    QCheckBox *checkBox_colCopy = nullptr;
    QTableWidget *tableWidget = nullptr;
    QLabel *label = nullptr;
    QPushButton *pushButton_cancel = nullptr;
    QPushButton *pushButton_close = nullptr;
    QPushButton *pushButton_save = nullptr;
    QuantityGrid *m_grid = nullptr;
};
