#pragma once

// The about box of the tray's "关于我们": logo, name, the installed version
// and the maker's lines. The version is a flat button: from the 21st click of
// the run on (counted over every about box), each click opens the
// engineering mode (`debugDialog`).

#include <QDialog>

class QPushButton;

class aboutUsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit aboutUsDialog(QWidget *parent = nullptr);

    // Clicks on the version of every about box of this run.
    static int versionClicks();
    static void resetVersionClicks(); // tests only

    static constexpr int clicksBeforeEngineering = 20;

private slots:
    void on_pushButton_version_clicked();

private:
    QPushButton *m_version = nullptr;
};

// The engineering mode: the log switch, the settings folder, the crash folder.
class debugDialog : public QDialog
{
    Q_OBJECT

public:
    explicit debugDialog(QWidget *parent = nullptr);

private slots:
    void on_checkBox_Debug_stateChanged(int state);
    void on_commandLinkButton_data_clicked();
    void on_commandLinkButton_crash_clicked();
};
