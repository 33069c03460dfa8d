#pragma once

#include <QPointer>
#include <QWidget>

namespace platform {

class TForm;

// The hidden application window. It carries the program's one taskbar entry, titled with the
// application's title and showing its icon; the main form is a tool window owned by it, so it
// has no entry of its own. On X11 an unmapped window has no taskbar entry, so this window is
// mapped, but 1 x 1 pixel at the screen's centre, fully transparent and transparent to input,
// and thus never seen. A Close from its taskbar entry closes the main form; minimise, restore
// and activation follow to the main form.
class TaskbarWindow : public QWidget {
public:
    TaskbarWindow();

    void SetMainForm(TForm* form) { m_mainForm = form; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    TForm* m_mainForm = nullptr;
};

} // namespace platform
