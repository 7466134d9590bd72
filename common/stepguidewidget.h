#pragma once

// A speech bubble laid over a window that walks a new user through its
// controls, one step at a time, with a pointer towards each control. The
// guide ends through the last step's "完成", or through Esc while it shows,
// wherever the focus is in the host's window (the Esc ends the guide, not
// the window); when "不再提示" is ticked then, "false" is stored under the
// caller's settings key and the guide is never shown again. The bubble
// follows the host and the current target by itself when they are resized
// or moved.
//
//     QVector<StepGuideWidget::Step> steps;
//     StepGuideWidget::Step step;
//     step.title = ...; step.text = ...; step.target = ui->tableWidget; step.placeBelow = false;
//     steps << step;
//     m_guide = StepGuideWidget::showGuide(this, QStringLiteral("myForm/stepGuide"), steps);
//     // keep it in a QPointer

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QVector>

class QCheckBox;
class QLabel;
class QPushButton;

class StepGuideWidget : public QFrame
{
    Q_OBJECT

public:
    struct Step
    {
        QString title;
        QString text;
        QWidget *target = nullptr;
        bool placeBelow = false; // true: bubble below the target, false: above
    };

    // Null (and nothing shown) when host is null, steps is empty or the key
    // reads "false". The widget's Qt parent is `parent`, else the host; it
    // deletes itself when finished.
    static StepGuideWidget *showGuide(
        QWidget *host, const QString &settingsKey, const QVector<Step> &steps, QWidget *parent = nullptr);

    void showStep(int i);
    // Puts the bubble next to the current step's target, inside the host.
    // Called by the guide itself on every resize or move that concerns it.
    void updatePosition();

    int currentStep() const { return current; }
    int arrowPosition() const { return arrowX; }
    bool arrowIsAtBottom() const { return arrowAtBottom; }
    // Where the tip of the pointer is drawn, in the host's coordinates; the
    // target's edge lies gapToTarget pixels past the bubble's edge.
    QPoint arrowTip() const;
    static constexpr int gapToTarget = 8;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void onNextClicked();
    void onPrevClicked();

private:
    StepGuideWidget(QWidget *host, QWidget *parent);
    void updateButtons();
    void finish();
    void drawArrow(QPainter &painter, int h) const;
    int drawnArrowX() const; // arrowX, kept within the bubble's rounded corners
    void repaintHost(const QRect &area);
    void followTarget();

    QPointer<QWidget> host;
    // The current target and its parents below the host: the bubble moves
    // with them when a late layout or reply moves the target.
    QList<QPointer<QWidget>> followed;
    bool placing = false;
    QString settingsKey;
    QVector<Step> steps;
    int current = 0;
    int arrowX = 0;
    bool arrowAtBottom = true;

    QLabel *counterLabel = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *textLabel = nullptr;
    QCheckBox *dontShowAgain = nullptr;
    QPushButton *prevButton = nullptr;
    QPushButton *nextButton = nullptr;
};
