#include "platform/application/message_box.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace platform {
namespace {

constexpr int kLongTextCharacters = 400;
// Qt's own limit for a wrapped message.
constexpr int kWrapWidth = 500;
constexpr int kIconAndMargins = 120;

// Copy (Ctrl+C) puts the message on the clipboard as it was given, without the line breaks that
// the box added, so a user can paste a long path whole.
class ErrorMessageBox : public QMessageBox {
public:
    ErrorMessageBox(const MessageBoxRequest& request)
        : QMessageBox(QMessageBox::Critical, request.caption, request.text, QMessageBox::Ok, request.owner),
          m_text(request.text)
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(m_text);
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    QString m_text;
};

void ShowQtMessageBox(const MessageBoxRequest& request)
{
    ErrorMessageBox box(request);
    box.setTextFormat(Qt::PlainText);
    // Qt wraps a message only at blanks, so a long path would run off the box's right edge, and
    // it keeps a wrapped message to 500 pixels, so thousands of characters would make the box
    // taller than the screen. Words wider than the label are broken here, and a long text gets
    // most of the screen's width.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        int width = kWrapWidth;
        const QScreen* screen = request.owner ? request.owner->screen() : QGuiApplication::primaryScreen();
        // Qt keeps the whole box within min(screen width - 480, 1000) pixels; the icon and the
        // margins take the rest.
        if (request.text.size() > kLongTextCharacters && screen)
            width = std::max(kWrapWidth, std::min(screen->availableGeometry().width() - 480, 1000) - kIconAndMargins);
        label->setMinimumWidth(std::min(width, label->sizeHint().width()));
        box.setText(WrapToWidth(request.text, label->fontMetrics(), width));
        if (request.text.size() > kLongTextCharacters)
            label->setMinimumWidth(width);
    }
    // Modal to the whole program: no other window takes input while the box is open, but
    // painting and device notices go on being dispatched.
    box.setWindowModality(Qt::ApplicationModal);
    // Once the box is answered, the keyboard goes back to the control that had it, in a window made
    // active again; where no window manager hands the focus back, it would stay nowhere.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    box.exec();
    if (focus && focus->isVisible()) {
        focus->activateWindow();
        focus->setFocus(Qt::ActiveWindowFocusReason);
    }
}

} // namespace

QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width)
{
    QString wrapped;
    wrapped.reserve(text.size() + text.size() / 32);
    QString line; // what stands on the current line since its last blank or line break
    int lineStart = 0; // where `line` begins in `wrapped`
    for (const QChar character : text) {
        if (character == u'\n' || character.isSpace()) {
            wrapped += character;
            line.clear();
            lineStart = wrapped.size();
            continue;
        }
        if (!character.isLowSurrogate() && !line.isEmpty() && metrics.horizontalAdvance(line + character) > width) {
            // Break after the last path separator on the line if there is one, else here.
            const qsizetype slash = line.lastIndexOf(u'/');
            const qsizetype breakAt = slash > 0 ? slash + 1 : line.size();
            wrapped.insert(lineStart + breakAt, u'\n');
            line = line.mid(breakAt);
            lineStart = wrapped.size() - line.size();
        }
        wrapped += character;
        line += character;
    }
    return wrapped;
}

MessageBoxPresenter& MessageBoxPresenterSeam()
{
    static MessageBoxPresenter presenter = ShowQtMessageBox;
    return presenter;
}

void ShowMessageBox(const MessageBoxRequest& request)
{
    MessageBoxPresenterSeam()(request);
}

} // namespace platform
