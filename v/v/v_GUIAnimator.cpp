/*
 * Moves view frames toward target rectangles over time, with at most one running animation per
 * view, kept in a map inside one shared animator. Animate stores an AnimationInfo, whose start
 * time is taken from Now() when the info is built. Update, called once per frame, turns the
 * elapsed time into a fraction, eases each of the four frame components, and sets the view's
 * frame. A finished animation snaps to its end frame, runs its completion and is removed. A second
 * Animate on the same view first finishes the running one in the same way.
 */
#include "v/v_GUIAnimator.h"

#include "v/v_GUIView.h"
#include "v/v_Time.h"

#include <mutex>
#include <vector>

namespace v {

namespace {

// Created on the first GetInstance call and not deleted in this file; ForgetView checks it so that
// destroying a view before any animator exists does nothing.
GUIAnimator* g_animator = nullptr;

// A function-local static, so the clock exists on first use whatever the order of static
// initialisation; it stays empty until SetClock.
std::function<double()>& Clock() {
    static std::function<double()> clock;
    return clock;
}

} // namespace

// An empty clock falls back to the framework time, so SetClock with an empty function restores the
// default.
double GUIAnimator::Now() { return Clock() ? Clock()() : GetElapsedMilliseconds(); }

void GUIAnimator::SetClock(std::function<double()> clock) { Clock() = std::move(clock); }

GUIAnimator::AnimationInfo::AnimationInfo(double duration_, const Rectangle<float>& endFrame_,
                                          const Rectangle<float>& startFrame_,
                                          std::function<float(float, float, float)> easing_,
                                          std::function<void()> completion_)
    : startTime(GUIAnimator::Now()), duration(duration_), endFrame(endFrame_), startFrame(startFrame_),
      easing(std::move(easing_)), completion(completion_ ? std::move(completion_) : [] {}) {}

GUIAnimator* GUIAnimator::GetInstance() {
    {
        static std::mutex mutex;
        std::lock_guard<std::mutex> lock(mutex);
        if (!g_animator) g_animator = new GUIAnimator();
    }
    // Registered with the app on every call, outside the lock, and only when an app exists.
    if (App* app = App::GetInstance()) app->AddUpdateable(g_animator);
    return g_animator;
}

void GUIAnimator::ForgetView(GUIView* view) {
    if (g_animator) g_animator->animations.erase(view);
}

// For example, if a view is halfway to (0,0,100,100), it jumps there and its completion runs
// before the new info is stored. That completion may itself call Animate or ForgetView, so the
// entry is looked up again.
void GUIAnimator::Animate(GUIView* view, const AnimationInfo& info) {
    auto it = animations.find(view);
    if (it != animations.end()) {
        // Finish the running one first; its completion may change the table.
        const Rectangle<float> end = it->second.endFrame;
        std::function<void()> completion = it->second.completion;
        view->SetFrame(end);
        completion();
    }
    auto again = animations.find(view);
    if (again != animations.end())
        again->second = info;
    else
        animations.emplace(view, info);
}

// The interval argument is ignored and progress comes from the clock. For example, start 1000,
// duration 200 and now 1100 give t = 0.5, and each component is eased at 0.5.
void GUIAnimator::Update(double) {
    const double now = Now();
    // Views first: handlers and completions may replace entries while the pass runs.
    std::vector<GUIView*> views;
    views.reserve(animations.size());
    for (auto& entry : animations) views.push_back(entry.first);
    std::vector<GUIView*> done;
    for (GUIView* view : views) {
        auto it = animations.find(view);
        if (it == animations.end()) continue;  // forgotten during the pass
        // A copy, because SetFrame, handlers or the completion may replace or erase the entry
        // while it is in use.
        const AnimationInfo info = it->second;
        const double t = (now - info.startTime) / info.duration;
        if (t >= 1.0) {
            view->SetFrame(info.endFrame);
            info.completion();
            done.push_back(view);
        } else {
            const float f = static_cast<float>(t);
            const Rectangle<float>& a = info.startFrame;
            const Rectangle<float>& b = info.endFrame;
            view->SetFrame(Rectangle<float>(info.easing(a.x, b.x, f), info.easing(a.y, b.y, f),
                                            info.easing(a.width, b.width, f), info.easing(a.height, b.height, f)));
        }
    }
    // Finished views are erased only after every view has stepped.
    for (GUIView* view : done) animations.erase(view);
}

} // namespace v
