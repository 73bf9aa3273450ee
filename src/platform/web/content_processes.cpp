#include "platform/web/content_processes.h"

#include "platform/core/run_loop.h"
#include "platform/web/web_view.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace platform::web {

namespace {

struct State {
    std::uint64_t group = 0;      // the views that share one process
    std::uint64_t lastShown = 0;  // in the order of all views' showings (or making)
    bool live = false;
    bool endingForBound = false;
    bool reloadWhenShown = false;
    bool automaticReloadRunning = false;
    bool reloadsGivenUp = false;
    // A load held back for the end of the main loop's turn (deferLoad), and
    // the one let through after it.
    std::optional<URLRequest> deferred;
    bool admitted = false;
    // The last request asked for, and whether a page committed since.
    std::optional<URLRequest> lastRequest;
    bool committedSinceRequest = true;
};

std::map<const WebView*, State>& states() {
    static std::map<const WebView*, State> all;
    return all;
}

std::function<void(WebView&)>& terminator() {
    static std::function<void(WebView&)> terminate;
    return terminate;
}

std::uint64_t nextOrder() {
    static std::uint64_t counter = 0;
    return ++counter;
}

State* stateOf(const WebView& view) {
    auto found = states().find(&view);
    return found == states().end() ? nullptr : &found->second;
}

// The views that share one process, as they stand now.
struct Group {
    std::uint64_t lastShown = 0;
    bool shown = false;
    bool live = false;
    bool holdsLoad = false;  // a load held back for the end of the turn
    std::vector<std::shared_ptr<WebView>> views;
};

// Every group of views that are neither being made nor destroyed.
std::map<std::uint64_t, Group> groupsNow() {
    std::map<std::uint64_t, Group> groups;
    for (auto& [view, state] : states()) {
        auto held = std::static_pointer_cast<WebView>(const_cast<WebView*>(view)->weak_from_this().lock());
        if (!held) continue;
        // A page in a window is shown now: the most recent of all.
        bool shown = held->window() != nullptr;
        if (shown) state.lastShown = nextOrder();
        Group& group = groups[state.group];
        group.views.push_back(held);
        group.lastShown = std::max(group.lastShown, state.lastShown);
        group.shown = group.shown || shown;
        group.live = group.live || state.live;
        group.holdsLoad = group.holdsLoad || state.deferred.has_value();
    }
    return groups;
}

// Which of two groups keeps its process first: those shown, then the most
// recently shown.
bool keptBefore(const Group& a, const Group& b) {
    if (a.shown != b.shown) return a.shown;
    return a.lastShown > b.lastShown;
}

// Ends the processes past the bound, oldest first. Ending one calls
// delegates, which may load again: such a load waits for the next round.
void bound() {
    static bool running = false;
    if (running || !terminator()) return;
    running = true;
    auto groups = groupsNow();
    std::vector<Group*> live;
    for (auto& [id, group] : groups)
        if (group.live) live.push_back(&group);
    std::sort(live.begin(), live.end(), [](const Group* a, const Group* b) { return keptBefore(*a, *b); });
    std::vector<std::shared_ptr<WebView>> ending;
    for (std::size_t i = ContentProcesses::kMaxLive; i < live.size(); ++i) {
        if (live[i]->shown) continue;
        for (auto& view : live[i]->views) {
            State* state = stateOf(*view);
            if (!state || !state->live) continue;
            state->live = false;
            state->endingForBound = true;
            ending.push_back(view);
        }
    }
    auto terminate = terminator();
    for (auto& view : ending) terminate(*view);
    running = false;
}

// Whether the view's group is among the kMaxLive that keep a process when
// the loads held back now start: ranked as bound() ranks, among the groups
// that are live or hold a load back.
bool amongMostRecent(const WebView& view) {
    auto groups = groupsNow();
    const Group& mine = groups[stateOf(view)->group];
    std::size_t ahead = 0;
    for (const auto& [id, group] : groups)
        if (&group != &mine && (group.live || group.holdsLoad) && keptBefore(group, mine)) ++ahead;
    return mine.shown || ahead < ContentProcesses::kMaxLive;
}

// The end of the turn in which the view's load was held back.
void admitDeferred(const std::weak_ptr<WebView>& weak) {
    auto view = weak.lock();
    State* state = view ? stateOf(*view) : nullptr;
    if (!state || !state->deferred) return;
    URLRequest request = std::move(*state->deferred);
    state->deferred.reset();
    if (amongMostRecent(*view)) {
        state->admitted = true;
        view->loadRequest(request);
        return;
    }
    // Past the bound: it loads when about to show, as a page whose process
    // was ended does.
    state->lastRequest = std::move(request);
    state->committedSinceRequest = false;
    state->reloadWhenShown = true;
}

void setLive(WebView& view) {
    State* state = stateOf(view);
    if (!state || state->live) return;
    state->live = true;
    bound();
}

// Loads the page again: the request that never committed, else the page shown.
void reloadEndedPage(WebView& view, State& state) {
    if (state.lastRequest && !state.committedSinceRequest) {
        URLRequest request = *state.lastRequest;
        view.loadRequest(request);
    } else {
        view.reload();
    }
    if (State* after = stateOf(view)) after->automaticReloadRunning = true;
}

}  // namespace

std::size_t ContentProcesses::liveCount() {
    std::set<std::uint64_t> groups;
    for (const auto& [view, state] : states())
        if (state.live) groups.insert(state.group);
    return groups.size();
}

bool ContentProcesses::isLive(const WebView& view) {
    const State* state = stateOf(view);
    return state && state->live;
}

void ContentProcesses::willShow(WebView& view) {
    State* state = stateOf(view);
    if (!state) return;
    state->lastShown = nextOrder();
    if (!std::exchange(state->reloadWhenShown, false)) return;
    // About to show: its load is not held back.
    state->admitted = true;
    reloadEndedPage(view, *state);
    if (State* after = stateOf(view)) after->admitted = false;
}

bool ContentProcesses::deferLoad(WebView& view, const URLRequest& request) {
    State* state = stateOf(view);
    if (!state || !terminator()) return false;
    if (std::exchange(state->admitted, false)) return false;
    if (view.window() || state->live || liveCount() < kMaxLive) return false;
    for (const auto& [each, other] : states())
        if (other.group == state->group && other.live) return false;  // its process runs already
    bool posted = state->deferred.has_value();
    state->deferred = request;
    if (!posted) {
        std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(view.shared_from_this());
        RunLoop::main().post([weak] { admitDeferred(weak); });
    }
    return true;
}

void ContentProcesses::loadStopped(WebView& view) {
    if (State* state = stateOf(view)) state->deferred.reset();
}

void ContentProcesses::setTerminator(std::function<void(WebView&)> terminate) { terminator() = std::move(terminate); }

void ContentProcesses::viewMade(WebView& view, const WebView* opener) {
    State state;
    // A window opened by a page runs in its opener's process.
    const State* openerState = opener ? stateOf(*opener) : nullptr;
    state.group = openerState ? openerState->group : nextOrder();
    state.lastShown = nextOrder();
    states()[&view] = state;
}

void ContentProcesses::viewGone(const WebView& view) { states().erase(&view); }

// A load starts afresh: an automatic reload that failed before is not held
// against it. After the engine's call: a page past the bound has its
// process ended, not left running beside the count.
void ContentProcesses::loadAsked(WebView& view, const URLRequest* request) {
    State* state = stateOf(view);
    if (!state) return;
    if (request) {
        state->lastRequest = *request;
        state->committedSinceRequest = false;
    }
    state->reloadsGivenUp = state->automaticReloadRunning = state->reloadWhenShown = false;
    setLive(view);
}

// Never inside the engine's report: the bound is kept once it has returned.
void ContentProcesses::engineLoading(WebView& view) {
    State* state = stateOf(view);
    if (!state || state->live) return;
    state->live = true;
    RunLoop::main().post([] { bound(); });
}

void ContentProcesses::committed(WebView& view) {
    if (State* state = stateOf(view)) state->committedSinceRequest = true;
    engineLoading(view);
}

void ContentProcesses::finished(WebView& view) {
    if (State* state = stateOf(view)) state->automaticReloadRunning = false;
}

void ContentProcesses::ended(WebView& view) {
    State* state = stateOf(view);
    if (!state) return;
    state->live = false;
    bool byBound = std::exchange(state->endingForBound, false);
    if (!byBound && state->automaticReloadRunning) state->reloadsGivenUp = true;
    state->automaticReloadRunning = false;
    if (state->reloadsGivenUp) return;
    if (view.window())
        reloadEndedPage(view, *state);
    else
        state->reloadWhenShown = true;
}

}  // namespace platform::web
