#include "platform/media/gst/warm_up.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <gst/gst.h>

namespace platform::media::gst {
namespace {

bool IsWithin(const QObject* object, const QObject* ancestor)
{
    for (; object; object = object->parent()) {
        if (object == ancestor)
            return true;
    }
    return false;
}

} // namespace

struct MediaWarmUp::Watch : QObject {
    explicit Watch(QObject* window) : m_window(window)
    {
        // The first paint may reach any widget of the window first, so the whole application is
        // watched, only until then.
        if (m_window)
            QCoreApplication::instance()->installEventFilter(this);
    }

    ~Watch() override
    {
        if (m_window && !m_started)
            QCoreApplication::instance()->removeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_started && event->type() == QEvent::Paint && IsWithin(watched, m_window)) {
            m_started = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // The paint in progress and its flush to the screen finish first.
            QTimer::singleShot(0, this, [this] { Initialise(); });
        }
        return false;
    }

    void Initialise()
    {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        m_finished = true;
        if (m_onFinished)
            m_onFinished();
    }

    QObject* m_window;
    bool m_started = false;
    bool m_finished = false;
    std::function<void()> m_onFinished;
};

MediaWarmUp::MediaWarmUp(QObject* window) : m_watch(std::make_unique<Watch>(window)) { }

MediaWarmUp::~MediaWarmUp() = default;

bool MediaWarmUp::Finished() const
{
    return m_watch->m_finished;
}

void MediaWarmUp::SetFinishedHandler(std::function<void()> handler)
{
    m_watch->m_onFinished = std::move(handler);
}

} // namespace platform::media::gst
