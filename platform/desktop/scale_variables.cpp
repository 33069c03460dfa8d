/*
 * Turns Qt's scale variables into a single font resolution before Qt reads them.
 * TranslateScaleVariables opens its own X connection to learn the base resolution and the first
 * screen's name, has UserScaleFactor work out the enlargement, then writes the product to the
 * environment. Each early return leaves the environment as it was.
 */
#include "platform/desktop/scale_variables.h"

#include "platform/desktop/wayland_scale.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>
#include <memory>

namespace platform::desktop {
namespace {

// Text such as "abc", "0", "-1" or "inf" gives the fallback, as does "1,5", since QByteArray
// parses numbers in the C locale.
double PositiveOr(const QByteArray& text, double fallback)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && value > 0 && std::isfinite(value) ? value : fallback;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The name that Qt gives the first of its screens: the RandR primary output, else the first output
// that shows something.
std::string FirstScreenName(Display* display)
{
    const Window root = DefaultRootWindow(display);
    int eventBase = 0, errorBase = 0;
    // Without RandR the name stays empty, and entries given by place still work.
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return {};
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources)
        return {};
    std::string name;
    const RROutput primary = XRRGetOutputPrimary(display, root);
    // The first pass looks at the primary output alone; the second takes any, for when there is no
    // primary or it is switched off.
    for (int pass = 0; pass < 2 && name.empty(); ++pass) {
        for (int i = 0; i < resources->noutput && name.empty(); ++i) {
            if (pass == 0 && resources->outputs[i] != primary)
                continue;
            XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
            // An output with no CRTC shows nothing. The name is copied because it is freed with
            // info.
            if (info && info->crtc != 0)
                name.assign(info->name, std::size_t(info->nameLen));
            if (info)
                XRRFreeOutputInfo(info);
        }
    }
    XRRFreeScreenResources(resources);
    return name;
}

// Xft.dpi from the display's resources, as Qt reads it; 0 when it is not set.
double XftDpi(Display* display)
{
    // The string belongs to the display and must not be freed.
    const char* resources = XResourceManagerString(display);
    if (!resources)
        return 0;
    for (const QByteArray& line : QByteArray(resources).split('\n')) {
        if (line.startsWith("Xft.dpi:"))
            return PositiveOr(line.mid(int(sizeof("Xft.dpi:") - 1)), 0);
    }
    return 0;
}

} // namespace

double UserScaleFactor(const char* global, const char* screens, const std::string& screenName)
{
    double factor = global ? PositiveOr(global, 1) : 1;
    if (!screens)
        return factor;
    // Counts only entries without a name, so a named entry ahead of them does not use up the first
    // place.
    int place = 0;
    for (const QByteArray& entry : QByteArray(screens).split(';')) {
        const int equals = entry.indexOf('=');
        if (equals >= 0) {
            if (entry.left(equals).trimmed() == QByteArray::fromStdString(screenName))
                return factor * PositiveOr(entry.mid(equals + 1), 1);
        } else if (place++ == 0) {
            return factor * PositiveOr(entry, 1);
        }
    }
    return factor;
}

void TranslateScaleVariables(const std::string& x11Display)
{
    const bool global = qEnvironmentVariableIsSet("QT_SCALE_FACTOR");
    const bool screens = qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS");
    if ((!global && !screens) || x11Display.empty() || QtWillRunOnWayland())
        return;
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(x11Display.c_str()));
    if (!display)
        return;
    double dpi = PositiveOr(qgetenv("QT_FONT_DPI"), 0);
    if (dpi == 0)
        dpi = XftDpi(display.get());
    if (dpi == 0)
        dpi = 96;
    // Held in locals because UserScaleFactor gets bare pointers into them.
    const QByteArray globalValue = qgetenv("QT_SCALE_FACTOR");
    const QByteArray screensValue = qgetenv("QT_SCREEN_SCALE_FACTORS");
    const double factor = UserScaleFactor(global ? globalValue.constData() : nullptr,
                                          screens ? screensValue.constData() : nullptr, FirstScreenName(display.get()));
    // Rounded to a whole number: 96 * 1.5 gives 144.
    qputenv("QT_FONT_DPI", QByteArray::number(std::lround(dpi * factor)));
    // Left in place, the variables would make Qt enlarge a second time.
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
}

} // namespace platform::desktop
