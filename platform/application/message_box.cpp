#include "platform/application/message_box.h"

#include <QMessageBox>

namespace platform {
namespace {

void ShowQtMessageBox(const MessageBoxRequest& request)
{
    QMessageBox box(QMessageBox::Critical, request.caption, request.text, QMessageBox::Ok, request.owner);
    // Modal to the whole program: no other window takes input while the box is open, but
    // painting and device notices go on being dispatched.
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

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
