#pragma once

// A process template: a named list of processes kept on the service, each
// with its category's display name under "gyname". This dialog creates one
// (isEdit 0) or changes one (isEdit 1); callers exec() it on their stack,
// and Accepted means the service stored it.

#include "net/resendid.h"
#include "net/service.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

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
// True when `stored` (a template as the service lists or details it) holds
// what a save sent: the same trimmed name and the same processes in the same
// order, each with the same values under the keys sent (a number the service
// keeps for a text by its decimal text); keys of its own are not compared.
bool holds(const QJsonObject &stored, const QString &name, const QJsonArray &processes);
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

    // A save was sent and the editor could not learn whether the service
    // stored it (its answer was lost, and so was the check that followed).
    bool saveUnsure() const { return m_unsure.has_value(); }
    // The service holds a save of this editor, or may hold one: its opener
    // reads its list again once the editor is closed, Accepted or not (a
    // save the check found stored may be followed by an update that failed).
    bool serviceMayHoldSave() const { return m_stored || m_unsure.has_value() || m_saveUndecidable; }

private slots:
    void onAddRow();
    void onRemoveRow();
    void onEditProcess(int row, int column);
    void onCopyProcesses();
    void onPasteProcesses();
    void onViewClipboardProcesses();
    void onSave();

private:
    // What a save sends; sendSave sets update and templateId from the mode.
    struct Draft
    {
        bool update = false;
        QString templateId;
        QString name;
        QJsonArray processes;
    };

    void sendSave(const Draft &draft);
    // Before a new template goes out under a request id of its own: the ids
    // of the templates the service holds, so that a check after a lost
    // answer never takes one of them for this save's.
    void readTemplatesBeforeSave(const Draft &draft, const QString &requestId);
    // After a save whose outcome is unknown: reads the service's templates
    // to learn whether it holds m_unsure; then sends `then` when given.
    void checkUnsureSave(const std::optional<Draft> &then);
    // Reads the detail of each of ids in turn; holding: the candidates found
    // so far to hold m_unsure. One in the end is the save's, none is not
    // stored, more than one leaves it unsure.
    void checkCandidates(QStringList ids, const QStringList &holding, const std::optional<Draft> &then);
    // Without `then` the check runs right after the lost answer, which no
    // box has said yet: its end says in one message what it learned.
    void learnedUnsureSave(const QString &storedId, const std::optional<Draft> &then);
    void uncheckedUnsureSave(bool afterLoss);
    // More than one template made since holds the unsure save: asking again
    // learns nothing more, so the user is told what to do.
    void undecidableUnsureSave(int holding);
    void setupUi();
    void loadTemplate();
    // The trimmed names of the rows other than `except`.
    bool nameTaken(const QString &trimmedName, int except = -1) const;
    void setStatus(const QString &text);

    qint32 m_isEdit;
    QJsonObject m_template;
    QString m_templateId;
    // The last save whose outcome the editor has not learned yet. A save
    // sent again unchanged keeps its request id, so the service stores it
    // once even if the earlier one still arrives.
    std::optional<Draft> m_unsure;
    Service::ResendId m_resend;
    // The templates the service held before the new template under request
    // id m_heldBeforeId was first sent.
    QSet<QString> m_heldBefore;
    QString m_heldBeforeId;
    bool m_stored = false;
    // A lost save that more than one template made since holds: the user was
    // told, and the next save goes as a new template under a new request id.
    bool m_saveUndecidable = false;
    Service::RequestSeries m_checks;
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
