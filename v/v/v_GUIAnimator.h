#pragma once

#include "v/v_App.h"
#include "v/v_Rectangle.h"

#include <functional>
#include <unordered_map>

namespace v {

class GUIView;

// Moves view frames over time; one running animation per view, stepped once per frame.
class GUIAnimator : public Updateable {
public:
    struct AnimationInfo {
        AnimationInfo(double duration, const Rectangle<float>& endFrame, const Rectangle<float>& startFrame,
                      std::function<float(float, float, float)> easing,
                      std::function<void()> completion = [] {});

        double startTime = 0.0;
        double duration = 0.0;
        Rectangle<float> endFrame;
        Rectangle<float> startFrame;
        std::function<float(float, float, float)> easing;
        std::function<void()> completion;
    };

    static GUIAnimator* GetInstance();

    void Animate(GUIView* view, const AnimationInfo& info);
    void Update(double interval) override;

    bool IsAnimating(GUIView* view) const { return animations.count(view) != 0; }
    const std::unordered_map<GUIView*, AnimationInfo>& GetAnimations() const { return animations; }

    // Drops the view's entry without touching the view; called as a view is destroyed.
    static void ForgetView(GUIView* view);

    // The clock in milliseconds; the framework clock unless replaced (tests).
    static void SetClock(std::function<double()> clock);
    static double Now();

    // Equal ends stay exact: a*(1-t)+a*t can miss a by a rounding step, which would look like a change.
    static float Linear(float a, float b, float t) { return a == b ? a : a * (1.0f - t) + b * t; }

private:
    GUIAnimator() = default;
    ~GUIAnimator() = default;
    std::unordered_map<GUIView*, AnimationInfo> animations;
};

} // namespace v
