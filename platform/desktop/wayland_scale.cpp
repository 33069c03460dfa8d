/*
 * Decides whether Qt will start on Wayland, asks the compositor for its largest output scale over
 * a separate, short-lived connection, and turns a scale of 2 or more into Qt environment
 * variables. Registry events bind the outputs, whose scale events raise a shared maximum that is
 * read after two round trips. A failed connection or round trip gives 0, which leaves the
 * environment untouched.
 */
#include "platform/desktop/wayland_scale.h"

#include <QByteArray>
#include <QtGlobal>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace platform::desktop {
namespace {

struct DisplayCloser {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct RegistryDestroyer {
    void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};
struct OutputDestroyer {
    void operator()(wl_output* output) const { wl_output_destroy(output); }
};

// The listeners fill this through their data pointer. The proxies are kept so that their scale
// events can still arrive; scale stays 0 until an output is bound.
struct Outputs {
    std::vector<std::unique_ptr<wl_output, OutputDestroyer>> bound;
    int scale = 0;
};

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t)
{
}
void OutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) { }
void OutputDone(void*, wl_output*) { }
void OutputScale(void* data, wl_output*, int32_t factor)
{
    auto* outputs = static_cast<Outputs*>(data);
    outputs->scale = std::max(outputs->scale, int(factor));
}
void OutputName(void*, wl_output*, const char*) { }
void OutputDescription(void*, wl_output*, const char*) { }

const wl_output_listener kOutputListener = {OutputGeometry, OutputMode, OutputDone,
                                            OutputScale,    OutputName, OutputDescription};

void RegistryGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    // The scale event came with version 2; an output of version 1 counts as scale 1.
    if (std::strcmp(interface, wl_output_interface.name) != 0)
        return;
    auto* outputs = static_cast<Outputs*>(data);
    // Binding above the advertised version is a protocol error: a version 4 output is bound at 2,
    // a version 1 output at 1.
    auto* output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
    if (!output)
        return;
    outputs->bound.emplace_back(output);
    outputs->scale = std::max(outputs->scale, 1);
    wl_output_add_listener(output, &kOutputListener, outputs);
}
void RegistryGlobalRemove(void*, wl_registry*, uint32_t) { }

const wl_registry_listener kRegistryListener = {RegistryGlobal, RegistryGlobalRemove};

} // namespace

bool QtWillRunOnWayland()
{
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    // A non-empty setting decides alone: "xcb" gives false even in a Wayland session,
    // "wayland;xcb" gives true.
    if (!requested.isEmpty())
        return requested.startsWith("wayland");
    return qgetenv("XDG_SESSION_TYPE") == "wayland";
}

int WaylandOutputScale()
{
    const std::unique_ptr<wl_display, DisplayCloser> display(wl_display_connect(nullptr));
    if (!display)
        return 0;
    // Declared after display, so on each return the output proxies are destroyed before the
    // connection closes.
    Outputs outputs;
    {
        const std::unique_ptr<wl_registry, RegistryDestroyer> registry(wl_display_get_registry(display.get()));
        if (!registry)
            return 0;
        wl_registry_add_listener(registry.get(), &kRegistryListener, &outputs);
        // The first round trip lists the outputs, the second brings each one's scale.
        if (wl_display_roundtrip(display.get()) < 0 || wl_display_roundtrip(display.get()) < 0)
            return 0;
    }
    const int scale = outputs.scale;
    outputs.bound.clear();
    wl_display_flush(display.get());
    return scale;
}

void PrepareForWaylandOutputScale()
{
    if (!QtWillRunOnWayland() || qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        return;
    const int scale = WaylandOutputScale();
    if (scale < 2)
        return;
    // Scale 2 gives a factor of 0.5 and 192 dpi; scale 3 gives 0.333333333333 and 288 dpi.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(1.0 / scale, 'g', 12));
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", QByteArray::number(96 * scale));
}

} // namespace platform::desktop
