#include "platform/media/gst/pipewire_sinks.h"

#include <pipewire/pipewire.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform::media::gst {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long one turn of the loop may sleep, so that the limit is looked at in between.
constexpr auto kTurn = 20ms;

struct Census {
    int syncSeq = -1;
    bool done = false;
    bool failed = false;
    int sinks = 0;
};

bool IsSinkClass(const char* mediaClass)
{
    return mediaClass
        && (std::strncmp(mediaClass, "Audio/Sink", std::strlen("Audio/Sink")) == 0
            || std::strcmp(mediaClass, "Audio/Duplex") == 0);
}

void OnGlobal(void* data, uint32_t, uint32_t, const char* type, uint32_t, const spa_dict* props)
{
    if (props && std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0
        && IsSinkClass(spa_dict_lookup(props, PW_KEY_MEDIA_CLASS)))
        ++static_cast<Census*>(data)->sinks;
}

// The registry has told every global it had when the core answers the sync sent after it.
void OnDone(void* data, uint32_t id, int seq)
{
    auto* census = static_cast<Census*>(data);
    if (id == PW_ID_CORE && seq == census->syncSeq)
        census->done = true;
}

void OnError(void* data, uint32_t id, int, int, const char*)
{
    if (id == PW_ID_CORE)
        static_cast<Census*>(data)->failed = true;
}

// One loop and context serve every count, one count at a time: making them reads PipeWire's client
// configuration and loads its modules, which costs several times what the count itself does.
struct Client {
    pw_loop* loop = nullptr;
    pw_context* context = nullptr;
};

Client* SharedClient()
{
    static Client* client = [] {
        pw_init(nullptr, nullptr);
        auto* made = new Client;
        made->loop = pw_loop_new(nullptr);
        made->context = made->loop ? pw_context_new(made->loop, nullptr, 0) : nullptr;
        return made;
    }();
    return client->context ? client : nullptr;
}

} // namespace

std::optional<int> CountPipeWireSinks(std::chrono::milliseconds limit)
{
    // A count that waits here waits at most for the limit of the one before it.
    static std::mutex oneAtATime;
    const std::lock_guard lock(oneAtATime);
    const auto deadline = Clock::now() + limit;
    Client* client = SharedClient();
    if (!client)
        return std::nullopt;
    pw_loop* loop = client->loop;
    pw_core* core = pw_context_connect(client->context, nullptr, 0);
    // Nobody listens on PipeWire's socket: there is no PipeWire, and so nothing to play on. (The
    // socket of one that was killed stays behind and refuses.)
    if (!core)
        return 0;
    pw_registry* registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);

    Census census;
    spa_hook coreListener{};
    spa_hook registryListener{};
    static const pw_core_events coreEvents = {.version = PW_VERSION_CORE_EVENTS,
                                              .info = nullptr,
                                              .done = OnDone,
                                              .ping = nullptr,
                                              .error = OnError,
                                              .remove_id = nullptr,
                                              .bound_id = nullptr,
                                              .add_mem = nullptr,
                                              .remove_mem = nullptr};
    static const pw_registry_events registryEvents = {
        .version = PW_VERSION_REGISTRY_EVENTS, .global = OnGlobal, .global_remove = nullptr};
    if (registry) {
        pw_core_add_listener(core, &coreListener, &coreEvents, &census);
        pw_registry_add_listener(registry, &registryListener, &registryEvents, &census);
        census.syncSeq = pw_core_sync(core, PW_ID_CORE, 0);
        pw_loop_enter(loop);
        while (!census.done && !census.failed && Clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            const int result = pw_loop_iterate(
                loop, static_cast<int>(std::min<std::chrono::milliseconds>(left, kTurn).count()));
            if (result < 0 && result != -EINTR)
                census.failed = true;
        }
        pw_loop_leave(loop);
        spa_hook_remove(&registryListener);
        spa_hook_remove(&coreListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    }
    pw_core_disconnect(core);

    if (!census.done || census.failed)
        return std::nullopt;
    return census.sinks;
}

} // namespace platform::media::gst
