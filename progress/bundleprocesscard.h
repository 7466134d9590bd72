#pragma once

// One process card of the dashboard's bundle tab, painted whole by one
// widget: the number and process name, the "整单登记" tag, the registered
// total against the cut total, the progress bar, then the whole-order note,
// the "no bundle matches" line or the bundle squares (sixteen a row, in the
// order given). The widget finds the square under the mouse for its tooltip,
// hover border and click; it holds no child widget, so a page of cards with
// thousands of bundles costs one widget a card.

#include "bundlecards.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QString>
#include <QVector>
#include <QWidget>

#include <array>

// Widths of bundle numbers in one font. A text of plain ASCII (bundle
// numbers nearly always are) is the sum of its characters' advances, each
// read once; any other text is measured whole, once.
class BundleNumberWidths
{
public:
    // Starts over when the font is another.
    void setFont(const QFont &font);
    int width(const QString &text);

private:
    QFont m_font;
    bool m_set = false;
    QFontMetrics m_metrics { QFont() };
    std::array<int, 128> m_ascii {};
    QHash<QString, int> m_other;
};

class BundleProcessCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kColumns = 16;
    static constexpr int kSpacing = 6;
    static constexpr int kSquaresTop = 4; // above the first row of squares
    static constexpr int kMinWidth = 44;
    static constexpr int kHeight = 32;

    // The cards of a page may share one widths, so each number is measured
    // once for all of them.
    BundleProcessCard(
        int number, BundleProcessEntry entry, QWidget *parent = nullptr, BundleNumberWidths *widths = nullptr);

    int number() const { return m_number; }
    const QString &process() const { return m_entry.zgyname; }
    // "n. process", as shown.
    QString titleText() const;
    bool isWholeOrder() const { return m_entry.isWholeOrder(); }
    // "总进度：finished / target" and the colour of its figures.
    QString totalText() const;
    QString totalColour() const { return m_totalColour; }
    // The bar: 0 .. max(target, 1), the value kept within the cut quantity,
    // its "n%" text and the chunk's state ("none", "short", "done", "over").
    qint64 barMaximum() const;
    qint64 barValue() const;
    QString barText() const;
    QString chunkState() const { return QString::fromLatin1(m_chunk); }
    // The line under the bar when the card has no squares: the whole-order
    // note or "当前筛选条件下没有匹配的扎"; empty when it has squares.
    QString noteText() const;

    // Frees the bundles now: a card taken out of the list is deleted later,
    // and a reload's cards can reuse the memory meanwhile. Paints nothing
    // after.
    void dropBundles();

    int count() const { return m_squares.size(); }
    // The bundle of a square with its figures; empty out of range.
    BundleState bundleAt(int index) const;
    // The square's place in the card; empty for an index out of range.
    QRect squareRect(int index) const;
    // The square under pos, or -1.
    int indexAt(const QPoint &pos) const;
    QString toolTipAt(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void bundleClicked(const QString &bundle);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void measure(BundleNumberWidths *widths);
    void setHovered(int index);
    int rows() const;
    int squaresWidth() const;
    int headerWidth() const;
    int barTop() const;
    int belowTop() const;
    int belowHeight(int width) const;

    int m_number = 0;
    BundleProcessEntry m_entry;
    QVector<BundleState> m_squares; // none for a whole-order process
    QString m_totalColour;
    const char *m_chunk = "none";
    // Fonts and what they measure, taken once the card is polished.
    QFont m_measuredFont;
    QFont m_titleFont;
    QFont m_boldFont;
    QFont m_tagFont;
    QFont m_noteFont;
    int m_headerHeight = 0;
    QString m_figures; // "finished / target"
    int m_figuresWidth = 0;
    int m_labelWidth = 0;
    int m_titleWidth = 0;
    int m_widthHint = 0;
    int m_heightHint = 0;
    mutable int m_noteWidth = -1;
    mutable int m_noteHeight = 0;
    int m_squareWidth = kMinWidth;
    int m_hovered = -1;
    int m_pressed = -1;
    bool m_measured = false;
};
