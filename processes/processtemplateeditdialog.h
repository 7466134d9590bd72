#pragma once

// A process template: a named list of processes kept on the service, each
// with its category's display name under "gyname". This dialog creates one
// (isEdit 0) or changes one (isEdit 1); callers exec() it on their stack,
// and Accepted means the service stored it.

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class QLabel;
class QLineEdit;
class QProcessIndicator;
class QPushButton;
class QTableWidget;

namespace ProcessTemplate {
// The keys of a template process, in the order they are sent.
const QStringList &processKeys();
// A template as JSON text with its keys in the order sent: "template_id"
// (when not empty), "name", "processes".
QByteArray requestBody(const QString &templateId, const QString &name, const QJsonArray &processes);
} // namespace ProcessTemplate

class ProcessTemplateEditDialog : public QDialog
{
    Q_OBJECT

public:
    ProcessTemplateEditDialog(qint32 isEdit, const QJsonObject &tpl, QWidget *parent = nullptr);
    ~ProcessTemplateEditDialog() override;

    void appendProcessRow(const QJsonObject &process);
    QJsonArray collectProcesses() const;
    static QJsonObject defaultProcess();

signals:
    // The save was sent and its answer lost: the service may hold the
    // template now. The editor stays open with what was typed; the opener
    // reads its list again.
    void outcomeUnknown();

private slots:
    void onAddRow();
    void onRemoveRow();
    void onEditProcess(int row, int column);
    void onCopyProcesses();
    void onPasteProcesses();
    void onViewClipboardProcesses();
    void onSave();

private:
    void setupUi();
    void loadTemplate();
    // The trimmed names of the rows other than `except`.
    bool nameTaken(const QString &trimmedName, int except = -1) const;
    void setStatus(const QString &text);

    qint32 m_isEdit;
    QJsonObject m_template;
    QString m_templateId;
    QLineEdit *m_nameEdit = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_removeButton = nullptr;
    QPushButton *m_copyButton = nullptr;
    QPushButton *m_pasteButton = nullptr;
    QPushButton *m_viewClipboardButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QProcessIndicator *m_indicator = nullptr;
};
