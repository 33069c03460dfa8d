#include "platform/application/message_box.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>

namespace platform {
namespace {

constexpr QChar kZeroWidthSpace(0x200B);
// Longer runs without a place to wrap would widen the box past the screen.
constexpr int kLongestUnbrokenRun = 40;

// Copy (Ctrl+C) puts the message on the clipboard as it was given, without the wrap marks, so a
// user can paste a long path whole.
class ErrorMessageBox : public QMessageBox {
public:
    ErrorMessageBox(const MessageBoxRequest& request)
        : QMessageBox(QMessageBox::Critical, request.caption, WithWrapOpportunities(request.text), QMessageBox::Ok,
                      request.owner),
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
    // Modal to the whole program: no other window takes input while the box is open, but
    // painting and device notices go on being dispatched.
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

QString WithWrapOpportunities(const QString& text)
{
    QString wrapped;
    wrapped.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (const QChar character : text) {
        if (run >= kLongestUnbrokenRun && !character.isLowSurrogate()) {
            wrapped += kZeroWidthSpace;
            run = 0;
        }
        wrapped += character;
        run = character.isSpace() ? 0 : run + 1;
        // A path wraps best after its separators.
        if (character == u'/' && run > 1) {
            wrapped += kZeroWidthSpace;
            run = 0;
        }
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
