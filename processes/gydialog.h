#pragma once

// The dialog that defines one process or changes an existing one: name,
// remark, measure, prices, per-size prices and the four registration rules.
// Callers build it on their stack, preset it through the setters, exec() it
// and read the getters only when it was accepted. It sends nothing; it
// remembers the last registration rules picked in the settings.

#include "records/moneyrule.h"

#include <QDialog>
#include <QJsonArray>
#include <QList>
#include <QStringList>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

class gyDialog : public QDialog
{
    Q_OBJECT

public:
    gyDialog(QWidget *parent, const QString &title, bool isEdit);
    ~gyDialog() override;

    QString getZgyName() const; // untrimmed
    QString getContent() const;
    QString getMeasureType() const;
    // Piece price for piece rate, hourly pay for time rate, else "无". The
    // prices are the figures their fields read ("12." is "12"); a price a
    // setter put in and the user left as it was goes out as it was given,
    // even one the field would not let be typed ("0.12345").
    QString getPrice() const;
    QString getSecondPrice() const; // empty unless piece rate
    QString getIsBundle() const;
    QString getLimitType() const;
    QString getAutoNum() const;
    QString getShowAllBundle() const;
    QString getIsHidePrice() const;
    // The groups with sizes and a price, in display order.
    QJsonArray getMultiPrices() const;

    void setZgyName(const QString &name);
    void setContent(const QString &content);
    void setMeasureType(const QString &measure);
    // Call after setMeasureType: goes to the field of the measure shown.
    void setPrice(const QString &price);
    void setSecondPrice(const QString &price);
    void setIsBundle(const QString &type);
    void setLimitType(const QString &type);
    void setAutoNum(const QString &type);
    void setShowAllBundle(const QString &type);
    void setIsHidePrice(const QString &type);
    // Replaces the groups by the array's objects that hold "sizes" and
    // "price"; the three-group limit of "+" does not apply.
    void setMultiPricesJson(const QJsonArray &groups);

    // The edit form offers "改名" only for a caller that carries out the
    // rename it announces through sigRenameGy.
    void setRenameOffered(bool offered);

    int groupCount() const { return m_groups.size(); }
    static constexpr int maxGroups = 3;

signals:
    void sigRenameGy(const QString &oldName, const QString &newName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_pushButton_gySet_clicked();
    void on_pushButton_cancel_clicked();
    void on_pushButton_ok_clicked();
    void on_listWidget_preZgy_itemSelectionChanged();
    void on_comboBox_measure_currentTextChanged(const QString &text);
    void on_comboBox_isBundle_activated(const QString &text);
    void on_comboBox_autoNum_currentTextChanged(const QString &text);
    void on_comboBox_Limit_currentTextChanged(const QString &text);
    void on_comboBox_ShowAllBundle_currentTextChanged(const QString &text);
    void on_comboBox_Hideprice_currentTextChanged(const QString &text);
    void onAddPriceGroupClicked();
    void onRemovePriceGroupClicked();
    void clearMultiPrices();
    void onRenameClicked();

private:
    // A price a setter put into a field: the text given and what the field
    // showed of it; the field is unchanged while it still shows that.
    struct Preset
    {
        bool set = false;
        QString given;
        QString shown;
        bool unchanged(const QLineEdit *edit) const;
    };
    struct Group
    {
        QWidget *row = nullptr;
        QLineEdit *sizes = nullptr;
        QLineEdit *price = nullptr;
        QStringList chosen;
        Preset preset;
    };

    void buildWindow();
    void fillPresetList(QListWidget *list);
    void applyMeasureRules();
    void applyBundleRules();
    void applyLimitNote();
    Group &appendGroup();
    void removeGroup(int index);
    void chooseSizes(int index);
    // What is wrong with the first price field the user changed that holds
    // an unfinished number or one past the field's limits, the field named
    // and the limit it passes; empty when all are fine. A preset left as it
    // was is not checked again.
    QString badPriceText() const;
    static void presetField(QLineEdit *edit, Preset &preset, const QString &text);
    // The figure a price field hands out: a preset left as it was as given,
    // anything else as the field reads it.
    static QString handedOut(const QLineEdit *edit, const Preset &preset, Money::Rule rule);

    bool m_isEdit;
    QString m_currentName;
    QStringList m_sizes;
    QList<Group> m_groups;
    Preset m_pricePreset;
    Preset m_secondPricePreset;
    Preset m_wagePreset;

    QListWidget *listWidget_preZgy = nullptr;
    QPushButton *pushButton_gySet = nullptr;
    QLineEdit *lineEdit_name = nullptr;
    QPushButton *pushButton_rename = nullptr;
    QLabel *label_price = nullptr;
    QLineEdit *lineEdit_price = nullptr;
    QPushButton *pushButton_addGroup = nullptr;
    QVBoxLayout *groupLayout = nullptr;
    QLabel *label_secondPrice = nullptr;
    QLineEdit *lineEdit_secondPrice = nullptr;
    QLineEdit *lineEdit_content = nullptr;
    QLabel *label_wage = nullptr;
    QLineEdit *lineEdit_wage = nullptr;
    QComboBox *comboBox_measure = nullptr;
    QLabel *label_isBundle = nullptr;
    QComboBox *comboBox_isBundle = nullptr;
    QLabel *label_bundleNote = nullptr;
    QLabel *label_limit = nullptr;
    QComboBox *comboBox_Limit = nullptr;
    QLabel *label_limitNote = nullptr;
    QComboBox *comboBox_autoNum = nullptr;
    QComboBox *comboBox_ShowAllBundle = nullptr;
    QComboBox *comboBox_Hideprice = nullptr;
    QPushButton *pushButton_cancel = nullptr;
    QPushButton *pushButton_ok = nullptr;
};

// A hint box with "不再提示": shown while the key is empty or "true";
// ticking the box stores "false". With withCancel it asks (true for "确定");
// without, it informs and returns true.
bool showProcessHint(
    QWidget *parent, const QString &settingsKey, const QString &title, const QString &text, bool withCancel);
