#pragma once

// The small animated busy widget windows put over themselves while a request
// runs. Paints nothing while stopped.

#include <QColor>
#include <QWidget>

class QPainter;
class QTimer;

class QProcessIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int m_type MEMBER m_type)
    Q_PROPERTY(int m_interval MEMBER m_interval)
    Q_PROPERTY(QColor m_color MEMBER m_color)

public:
    explicit QProcessIndicator(QWidget *parent = nullptr);
    ~QProcessIndicator() override;

    void startAnimation();
    void stopAnimation();
    bool isAnimated() const;
    // The bar drawing's phase: 0, 0.1, 0.2, 0.3 or 0.4.
    double phase() const { return m_phase; }

    int m_type = 0;     // 0 spokes, 1 bars, 2 dots
    int m_interval = 60;
    QColor m_color = QColor(40, 184, 161);

public slots:
    void onTimeout();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawSpokes(QPainter &p);
    void drawBars(QPainter &p);
    void drawDots(QPainter &p);

    int m_angle = 0;
    double m_phase = 0;
    int m_step = 0;
    QTimer *timer = nullptr;
};
