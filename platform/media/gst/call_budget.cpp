#include "platform/media/gst/call_budget.h"

#include <QMetaObject>

namespace platform::media::gst {

CallBudget::Clock::time_point CallBudget::Deadline()
{
    if (!m_deadline) {
        m_deadline = Clock::now() + m_limit;
        // A queued call runs only once the event loop has control again, after the press.
        QMetaObject::invokeMethod(
            &m_renewal, [this] { m_deadline.reset(); }, Qt::QueuedConnection);
    }
    return *m_deadline;
}

} // namespace platform::media::gst
