#include "platform/media/mci.h"

#include "platform/media/gst_media_system.h"

#include <QCoreApplication>

#include <memory>

namespace platform::mci {
namespace {

MediaSystem* g_installed = nullptr;

std::unique_ptr<GstMediaSystem>& OwnSystem()
{
    static std::unique_ptr<GstMediaSystem> system;
    return system;
}

// Devices hold socket notifiers of the application's event loop, so the service goes with it.
void ReleaseOwnSystem()
{
    OwnSystem().reset();
}

} // namespace

MediaSystem& DefaultMediaSystem()
{
    if (g_installed)
        return *g_installed;
    auto& own = OwnSystem();
    if (!own) {
        own = std::make_unique<GstMediaSystem>();
        qAddPostRoutine(ReleaseOwnSystem);
    }
    return *own;
}

void SetDefaultMediaSystem(MediaSystem* system)
{
    g_installed = system;
}

} // namespace platform::mci
