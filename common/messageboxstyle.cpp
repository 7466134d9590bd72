/*
 * Builds, sizes and runs message boxes, shows toasts and field hints, and sets the row height of
 * combo-box popups. A button's look follows its object name, so naming one is followed by a
 * repolish and a new width. information, question and execBox ask UiSeam first and, in test mode,
 * return without a modal loop; otherwise a fixer living on the stack during exec() fits the
 * buttons again at show time. A toast whose text does not fit is handed on to information.
 */
#include "messageboxstyle.h"

#include "uiseam.h"

#include "base/clock.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolTip>

namespace MessageBoxStyle {
namespace {

// Fits the buttons again when the box is shown: the style sheet may change
// fonts between construction and show.
class MessageBoxLayoutFixer : public QObject
{
public:
    explicit MessageBoxLayoutFixer(QMessageBox *box)
        : m_box(box)
    {
        box->installEventFilter(this);
    }
    ~MessageBoxLayoutFixer() override
    {
        if (m_box)
            m_box->removeEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_box && event->type() == QEvent::Show)
            fitDialogButtons(m_box);
        // False lets the box handle the event as well.
        return false;
    }

private:
    // Becomes null when the box is destroyed first, which the destructor checks before it removes
    // the filter.
    QPointer<QMessageBox> m_box;
};

void repolish(QAbstractButton *button)
{
    // Style-sheet rules that select by object name are applied when a widget is polished, so a
    // renamed button keeps its old look until this is done again.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

QPushButton *addNamedButton(QMessageBox *box, const QString &text, QMessageBox::ButtonRole role, const char *name)
{
    QPushButton *button = box->addButton(text, role);
    button->setObjectName(QLatin1String(name));
    repolish(button);
    // Measured after the repolish, which may have changed the font.
    fitButtonToText(button);
    return button;
}

QMessageBox::Icon iconOf(int kind)
{
    switch (kind) {
    case 1:
        return QMessageBox::Information;
    case 2:
        return QMessageBox::Critical;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

QString boundedText(const QString &text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // One place is kept for the "…": with maxChars 5, "abcdefg" becomes "abcd…".
    int cut = qMax(0, maxChars - 1);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut; // never split a character in two
    return text.left(cut) + QChar(0x2026);
}

void information(QWidget *parent, const QString &title, const QString &text)
{
    const QString shown = boundedText(text);
    if (UiSeam::testMode()) {
        UiSeam::recordBox({ QStringLiteral("information"), title, shown, QString(), 1, 0 });
        return;
    }
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(title);
    box.setText(shown);
    addOkButton(&box, QStringLiteral("确定"), QMessageBox::AcceptRole);
    MessageBoxLayoutFixer fixer(&box);
    fitDialogButtons(&box);
    box.exec();
}

bool question(QWidget *parent, const QString &title, const QString &text, const QString &informativeText, int iconKind)
{
    // The texts are recorded with their own line breaks; the change to <br> below is for display
    // only.
    if (UiSeam::testMode())
        return UiSeam::recordBox({ QStringLiteral("question"), title, text, informativeText, iconKind, 0 });

    QMessageBox box(parent);
    box.setTextFormat(Qt::RichText);
    box.setIcon(iconOf(iconKind));
    box.setWindowTitle(title);
    // Rich text folds a line break into a space; a question written on two
    // lines is shown on two lines.
    const auto lines = [](QString t) { return t.replace(QLatin1Char('\n'), QStringLiteral("<br>")); };
    box.setText(lines(text));
    if (!informativeText.isEmpty())
        box.setInformativeText(lines(informativeText));
    QPushButton *ok = addOkButton(&box, QStringLiteral("确定"), QMessageBox::AcceptRole);
    QPushButton *cancel = addBlackButton(&box, QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    MessageBoxLayoutFixer fixer(&box);
    fitDialogButtons(&box);
    box.exec();
    // The buttons are custom ones, so the clicked button is compared instead of a standard result
    // code. Escape or closing the window counts as cancel and gives false.
    return box.clickedButton() == ok;
}

QPushButton *addOkButton(QMessageBox *box, const QString &text, QMessageBox::ButtonRole role)
{
    return addNamedButton(box, text, role, "OkButton");
}

QPushButton *addBlackButton(QMessageBox *box, const QString &text, QMessageBox::ButtonRole role)
{
    return addNamedButton(box, text, role, "BlackButton");
}

QPushButton *addOrangeButton(QMessageBox *box, const QString &text, QMessageBox::ButtonRole role)
{
    return addNamedButton(box, text, role, "OrangeButton");
}

// Gives an existing button the look of addOkButton or addBlackButton; the object name it had is
// replaced.
void styleButton(QAbstractButton *button, bool ok)
{
    if (!button)
        return;
    button->setObjectName(ok ? QStringLiteral("OkButton") : QStringLiteral("BlackButton"));
    repolish(button);
    fitButtonToText(button);
}

void fitDialogButtons(QMessageBox *box)
{
    if (!box)
        return;
    // QMessageBox keeps its buttons in an inner QDialogButtonBox, reachable only by searching the
    // children.
    if (auto *buttonBox = box->findChild<QDialogButtonBox *>()) {
        if (auto *boxLayout = qobject_cast<QBoxLayout *>(buttonBox->layout())) {
            for (int i = 0; i < boxLayout->count(); ++i)
                boxLayout->setStretch(i, 0);
        }
        for (QAbstractButton *b : buttonBox->buttons())
            fitButtonToText(b);
    }
    // Also reaches push buttons outside the button box. Those fitted above get the same width
    // again, since it depends only on text and font.
    for (QPushButton *b : box->findChildren<QPushButton *>())
        fitButtonToText(b);
}

void fitButtonToText(QAbstractButton *button)
{
    // The cast gives null for a null button and for other button types, which are left as they
    // are.
    auto *push = qobject_cast<QPushButton *>(button);
    if (!push)
        return;
    // The text gets 28 pixels of room, with a floor of 80: a text 40 wide gives 68 and so 80, one
    // 70 wide gives 98.
    int w = push->fontMetrics().horizontalAdvance(push->text()) + 28;
    if (w < 80)
        w = 80;
    push->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    push->setMinimumWidth(w);
    push->setMaximumWidth(w);
    push->setFixedWidth(w);
}

int execBox(QMessageBox *box)
{
    if (UiSeam::testMode()) {
        // The test answers with setNextAnswer: true clicks the first accepting
        // button, false the escape (or first rejecting) button.
        const bool accept = UiSeam::recordBox(
            { QStringLiteral("box"), box->windowTitle(), box->text(), box->informativeText(), int(box->icon()), 0 });
        QAbstractButton *pick = nullptr;
        // A button named by its text goes before the accept answer; if no button has that text,
        // the choice falls to the roles below.
        const QString named = UiSeam::takeNextButton();
        if (!named.isEmpty()) {
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == named) {
                    // click() ends the box through its own handler, so result() can be read
                    // without exec().
                    b->click();
                    return box->result();
                }
            }
        }
        for (QAbstractButton *b : box->buttons()) {
            const QMessageBox::ButtonRole role = box->buttonRole(b);
            if (accept && (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole)) {
                pick = b;
                break;
            }
            if (!accept && (role == QMessageBox::RejectRole || role == QMessageBox::NoRole)) {
                pick = b;
                break;
            }
        }
        // For a refusal, the box's escape button, if it has one, replaces the rejecting button
        // found above.
        if (!accept && box->escapeButton())
            pick = box->escapeButton();
        // With no suitable button nothing is clicked, and the result stays as it was.
        if (pick)
            pick->click();
        return box->result();
    }
    MessageBoxLayoutFixer fixer(box);
    fitDialogButtons(box);
    return box->exec();
}

} // namespace MessageBoxStyle

bool toastFits(QLabel *toast)
{
    // The style sheet's bold font must be in force before the text is measured.
    toast->ensurePolished();
    const int margin = toast->margin();
    const QRect room = toast->contentsRect().adjusted(margin, margin, -margin, -margin);
    const int flags = int(toast->alignment()) | (toast->wordWrap() ? int(Qt::TextWordWrap) : 0);
    // The rectangle is computed with the label's own alignment and wrapping. Too many lines, or a
    // single word too wide to wrap, make it reach outside the room.
    return room.contains(toast->fontMetrics().boundingRect(room, flags, toast->text()));
}

void showToast(QWidget *parent, const QString &text, int ms)
{
    if (!parent)
        return;
    const QString shown = MessageBoxStyle::boundedText(text);
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(shown);
    label->setObjectName(QStringLiteral("toast"));
    // Closing the label is what frees it, so the timer below only has to call close().
    label->setAttribute(Qt::WA_DeleteOnClose);
    // Mouse clicks go through to the widgets underneath while the toast is up.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("background-color:#28b8a1;color: white;font-weight:bold;border-radius: 8px;"));
    label->setAlignment(Qt::AlignCenter);
    // Two short lines fit; a text cut at the edges would leave the user an
    // unreadable middle.
    label->setWordWrap(true);
    // Centred on the parent's present size: 800 x 600 puts it at (340, 275). It does not follow a
    // later resize.
    label->setGeometry((parent->width() - 120) / 2, (parent->height() - 50) / 2, 120, 50);
    label->setFixedSize(120, 50);
    if (!toastFits(label)) {
        // A text the program cannot know beforehand (the service's message,
        // a cell's value) that is longer than the toast is read in a box.
        delete label;
        // Gets the whole text, as information cuts it itself. Returning here also keeps a replaced
        // toast from being recorded as one.
        MessageBoxStyle::information(parent, QStringLiteral("温馨提示"), text);
        return;
    }
    UiSeam::recordBox({ QStringLiteral("toast"), QString(), shown, QString(), 0, ms });
    // The toast is a child widget, not a window, so it has to be put above its siblings.
    label->raise();
    label->show();
    // Its life is on the user's clock, which a test may stand still.
    Clock::after(ms, label, [label] { label->close(); });
}

void showFieldHint(QWidget *field, const QString &text, const QRect &area)
{
    if (!field)
        return;
    const QString shown = MessageBoxStyle::boundedText(text);
    UiSeam::recordHint(shown);
    const QRect under = area.isValid() ? area : field->rect();
    // A tool tip keeps clear of a mouse pointer at the point given (16 px
    // down here, 21 on Windows); the note belongs right under the field.
    QToolTip::showText(field->mapToGlobal(under.bottomLeft() - QPoint(2, 14)), shown, field);
}

namespace {

// Installed on the application object, it sees the events of the program's widgets. Combo boxes
// are fixed when polished, and again when their popup view shows, since the font or the view may
// have changed in between.
class ComboBoxPopupFixFilter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto *combo = qobject_cast<QComboBox *>(watched))
                fixComboBoxPopup(combo);
        } else if (event->type() == QEvent::Show) {
            if (auto *view = qobject_cast<QAbstractItemView *>(watched)) {
                QObject *container = view->parent();
                // Qt puts the popup's view in a container whose parent is the combo box. The
                // comparison with combo->view() below leaves out other item views.
                auto *combo = container ? qobject_cast<QComboBox *>(container->parent()) : nullptr;
                if (combo && combo->view() == view)
                    fixComboBoxPopup(combo);
            }
        }
        return false;
    }
};

} // namespace

void fixComboBoxPopup(QComboBox *combo)
{
    if (!combo)
        return;
    // Only a QListView has a grid size; other views are left alone. Rows are the font height plus
    // 4, at least 22: a height of 15 gives 22, one of 20 gives 24.
    if (auto *list = qobject_cast<QListView *>(combo->view()))
        list->setGridSize(QSize(-1, qMax(combo->fontMetrics().height() + 4, 22)));
}

void installComboBoxPopupFix(QObject *object)
{
    if (!object)
        return;
    // The filter is a child of the object it watches and is deleted with it. Each call adds
    // another filter, so one call is enough.
    object->installEventFilter(new ComboBoxPopupFixFilter(object));
}
