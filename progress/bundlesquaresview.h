#pragma once

// The bundle squares of one process card: one widget paints every square
// (sixteen a row, in the order given), finds the square under the mouse for
// its tooltip, hover border and click, and holds no widget per bundle, so a
// card of hundreds of bundles costs one widget.

#include "bundlecards.h"

#include <QFont>
#include <QString>
#include <QVector>
#include <QWidget>

class BundleSquaresView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kColumns = 16;
    static constexpr int kSpacing = 6;
    static constexpr int kTopMargin = 4;
    static constexpr int kMinWidth = 44;
    static constexpr int kHeight = 32;

    explicit BundleSquaresView(QWidget *parent = nullptr);

    void setBundles(const QString &process, const QVector<BundleState> &bundles);
    int count() const { return m_bundles.size(); }
    const BundleState &bundleAt(int index) const { return m_bundles.at(index); }
    // The square's place in the widget; empty for an index out of range.
    QRect squareRect(int index) const;
    // The square under pos, or -1.
    int indexAt(const QPoint &pos) const;
    QString toolTipAt(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void bundleClicked(const QString &bundle);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(int index);
    int rows() const;

    QString m_process;
    QVector<BundleState> m_bundles;
    QFont m_font;
    int m_squareWidth = kMinWidth;
    int m_hovered = -1;
    int m_pressed = -1;
};
