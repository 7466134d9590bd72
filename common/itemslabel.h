#pragma once

#include <QLabel>
#include <QStringList>

class QFontMetrics;

// A label whose text is a row of items separated by two blanks ("实裁：230
// 总扎数：13  ..."). An item is never broken: items share a line where the
// width allows and go on to the next line where it does not (a word-wrapping
// label breaks Chinese text between any two characters, inside a term). The
// height follows the width (heightForWidth), so a layout gives it every line.
// text() stays the text as set.
class ItemsLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    // The lines the text is shown in at `width` (the room for the text): as
    // many items on each line as fit; an item wider than the room has a line
    // of its own.
    static QStringList itemLines(const QString &text, const QFontMetrics &metrics, int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // One line wide; at least as wide as the widest item.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize chrome() const;
    QSize linesSize(const QStringList &lines) const;
};
