#pragma once

// The message centre: the logged-in user's notices from the service, page by
// page under seven tabs, with a preview pane and read marks. The requests
// carry the user id in the path and their replies are plain JSON documents
// (no reply envelope); no failure is shown.

#include "net/service.h"

#include <QJsonObject>
#include <QWidget>

class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTextEdit;

class MessageForm : public QWidget
{
    Q_OBJECT

public:
    explicit MessageForm(QWidget *parent = nullptr);

    static QString typeFilterName(int index);
    static QString avatarText(const QString &type);
    static QString formatMessageTime(const QString &text);

public slots:
    void switchToAll();
    void switchToUnread();
    void switchToSystem();
    void switchToOrder();
    void switchToRegister();
    void switchToCut();
    void switchToStaff();
    void onLoadMore();
    void onMarkAllRead();
    void onItemClicked(QListWidgetItem *item);
    void onListScroll(int value);
    void onCurrentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);

private:
    friend class TestMessages;

    void switchTo(int index);
    void setActiveTab(int index);
    void resetAndReload();
    void loadMessages(int page);
    void onMessagesReply(int page, const QByteArray &body);
    void addMessageItem(const QJsonObject &record);
    void loadMessageDetail(const QString &id);
    void onMessageDetailReply(const QString &id, const QByteArray &body);
    void markMessageRead(const QString &id);
    void onMarkReadReply(const QString &id);
    void fillPreview(const QString &title, const QString &content, const QString &type, const QString &createdAt);
    Service::Call messageCall(const QString &method, const QString &path) const;
    QString userPath() const;

    int currentFilter = 0;
    // The last page that arrived: a page is counted only once its reply came,
    // so a failed request is asked for again rather than skipped.
    int currentPage = 1;
    const int pageSize = 20;
    bool hasMore = true;
    bool isLoading = false;
    // A reload (tab switch, mark all read) replaces the list request on its
    // way, so an old reply never fills the new tab.
    Service::RequestSeries m_listRequests;
    // Only the last clicked message's detail fills the preview.
    Service::RequestSeries m_detailRequests;

    QList<QPushButton *> m_tabs;
    QPushButton *m_markAll = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_avatar = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_time = nullptr;
    QTextEdit *m_content = nullptr;
};
