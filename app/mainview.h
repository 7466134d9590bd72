#pragma once

// The window a user works in after login: a column of page buttons on the
// left and one page at a time in the centre. Which buttons exist depends on
// the logged-in user's roles and rights; pages are created on first use and
// kept for the rest of the run.

#include <QList>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

class BorderLayout;
class QMenu;
class QStackedWidget;
class QVBoxLayout;

class mainView : public QWidget
{
    Q_OBJECT
public:
    static mainView *instance();

    explicit mainView(QWidget *parent = nullptr);
    ~mainView() override;

    QToolButton *createSidebarButton(const QString &iconPath, const QString &text);

    // Shows the page of a sidebar button from code, as if it had been clicked.
    Q_INVOKABLE void selectPage(const QString &text);
    void showPage(QWidget *page);
    // Rebuilds the buttons that depend on the user's roles and rights.
    void refreshSidebar();
    void updateAccountIcon();

    // The menu the "账号设置" button pops up: the tray's account menu.
    QMenu *accountMenu() const;
    QStackedWidget *centerStack() const { return m_stack; }
    QToolButton *currentButton() const { return m_currentButton; }

public slots:
    void changeCenterWidget(bool checked);

private:
    void clearStack();
    void showPageFor(const QString &text);
    void setAccountIcon(const QIcon &icon, int size);
    void fitSidebarHeight();

    QWidget *m_sidebar = nullptr;
    QVBoxLayout *m_sidebarLayout = nullptr;
    QStackedWidget *m_stack = nullptr;
    BorderLayout *m_layout = nullptr;
    QToolButton *m_historyButton = nullptr;
    QPointer<QToolButton> m_currentButton;
    QToolButton *m_accountButton = nullptr;
    QWidget *m_historyPage = nullptr;
    // Every page this window has shown: handed back before the window goes,
    // so the pages' own instance pointers stay valid.
    QList<QPointer<QWidget>> m_pages;
};
