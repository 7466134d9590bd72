#pragma once

// Styled message boxes, the self-closing toast and the combo-box popup fix.
// Every box and toast is also handed to UiSeam, which records it and, in test
// mode, answers it instead of running it modally.

#include <QMessageBox>
#include <QRect>
#include <QString>

class QAbstractButton;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace MessageBoxStyle {

// The most characters of one text a box, toast or label shows.
constexpr int maxShownChars = 500;
// The text cut to maxChars characters, ending in "…" when it was longer.
QString boundedText(const QString &text, int maxChars = maxShownChars);

// information() and toasts show their text as plain text, cut with
// boundedText: it may come from the service, and rich text there could load
// local files or take minutes to lay out.
void information(QWidget *parent, const QString &title, const QString &text);
// A question is the program's own text, in rich text: a caller that puts
// text from the service into it escapes it (toHtmlEscaped) and cuts it with
// boundedText. iconKind: 1 information, 2 critical, anything else no icon. "取消" is the
// default and the escape button; true when "确定" was clicked.
bool question(QWidget *parent, const QString &title, const QString &text, const QString &informativeText = QString(),
    int iconKind = 1);

QPushButton *addOkButton(QMessageBox *box, const QString &text, QMessageBox::ButtonRole role);
QPushButton *addBlackButton(QMessageBox *box, const QString &text, QMessageBox::ButtonRole role);
QPushButton *addOrangeButton(QMessageBox *box, const QString &text, QMessageBox::ButtonRole role);
void styleButton(QAbstractButton *button, bool ok);
void fitDialogButtons(QMessageBox *box);
void fitButtonToText(QAbstractButton *button);

// Runs a box a window built itself (with the adders above): fits its buttons,
// installs the layout fixer and exec()s it. In test mode the box is recorded
// with kind "box" and not run; the result is then the button whose text was
// queued with UiSeam::setNextAnswer(true) / the first button, see the .cpp.
int execBox(QMessageBox *box);

} // namespace MessageBoxStyle

// Short self-closing note over the parent, 120 x 50 whatever the text:
// nothing when the parent is null. A text that does not fit it (two short
// lines) is shown in the "温馨提示" box instead; the program's own toast texts
// all fit (tests/tst_toasttexts).
void showToast(QWidget *parent, const QString &text, int ms);

// Whether a toast label (as showToast makes it) shows its whole text as it
// draws it, margins and wrapping included: what showToast decides by.
bool toastFits(QLabel *toast);

// A short note under a field about what it could not take (a key, a paste,
// an input method's text), as a tool tip: the next key or the mouse leaving
// the field takes it away. With an area (in the field's coordinates, a table
// cell) the note goes under that area.
void showFieldHint(QWidget *field, const QString &text, const QRect &area = QRect());

// Gives combo-box popups readable rows; installed on the application object.
void installComboBoxPopupFix(QObject *object);
void fixComboBoxPopup(QComboBox *combo);
