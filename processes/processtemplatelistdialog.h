#pragma once

// The process templates saved on the service: filter by name, add, edit,
// delete, and pick one to apply to the order being edited. Applying emits
// templateChosen (with the template's processes) and then accepts; closing
// the window emits nothing.

#include "net/service.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <functional>

class QLabel;
class QLineEdit;
class QProcessIndicator;
class QPushButton;
class QTableWidget;

class ProcessTemplateListDialog : public QDialog
{
    Q_OBJECT

public:
    // currentProcesses: the processes the editor shows, as template
    // processes; they fill a new template and, unless setOrderProcessCount
    // says otherwise, their number is asked about when applying.
    explicit ProcessTemplateListDialog(const QJsonArray &currentProcesses, QWidget *parent = nullptr);
    ~ProcessTemplateListDialog() override;

    // The number of processes the apply question names (and 0 applies
    // without asking) when it differs from currentProcesses: an editor
    // showing one category fills a new template with that category only.
    void setOrderProcessCount(int count) { m_orderProcessCount = count; }

    // "yyyy-MM-dd hh:mm" in local time of seconds or milliseconds since the
    // epoch, an ISO 8601 text or "yyyy-MM-dd hh:mm:ss"; "" for anything else.
    static QString formatTime(const QJsonValue &value);

signals:
    void templateChosen(const QJsonObject &tpl, bool replace);

public slots:
    void loadTemplates();

private slots:
    void onAddTemplate();
    void onEditTemplate();
    void onDeleteTemplate();
    void onApplyTemplate();
    void onRowDoubleClicked(int row, int column);
    void onTableContextMenuRequested(const QPoint &pos);

private:
    void setupUi();
    void applyFilter(const QString &keyword);
    void fillTable(const QJsonArray &templates);
    QJsonObject selectedTemplate() const;
    void loadTemplateDetail(const QString &templateId, const std::function<void(const QJsonObject &)> &callback);
    void askApplyMode(int currentCount, const QJsonObject &tpl);
    // The template itself when it carries its processes, else its detail.
    void withProcesses(const QJsonObject &tpl, const std::function<void(const QJsonObject &)> &callback);

    QJsonArray m_currentProcesses;
    int m_orderProcessCount = -1; // -1: the size of m_currentProcesses
    QJsonArray m_templates;
    Service::RequestSeries m_loads;

    QLineEdit *m_searchEdit = nullptr;
    QLabel *m_statusLabel = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_refreshButton = nullptr;
    QPushButton *m_editButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QPushButton *m_applyButton = nullptr;
    QProcessIndicator *m_indicator = nullptr;
};
